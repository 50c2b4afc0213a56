/*
 * Checks the conversion between a line of text and a frame in both directions. DecodeLine takes
 * the line without its CR and the address length in bits, and gives a frame or the reason for
 * refusing it; FrameBytes appends the CRC to a frame's bytes, and EncodeLine writes them as
 * letters between "#" and CR.
 */
#include "sim/frame_line.h"
#include "sim/name_hash.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
  const char* line;  // without CR
  int addressLength;
  int address;
  bool read;
  std::uint16_t hash;
  std::vector<std::uint8_t> data;
};

// Each byte is two letters, high nibble first, counted from "G" as 0: address 16 is 0x10, thus
// "HG". The first two rows are the same request with 8-bit and 11-bit addresses.
const std::vector<LineCase> kWorkedFrames = {
    {"#HGHGONOKVKHN", 8, 16, true, 0x8784, {}},
    {"#GIHGONOKJGQL", 11, 16, true, 0x8784, {}},
    {"#HGGHPVMIHGTKHV", 8, 16, false, 0x9F62, {0x10}},
    {"#VVGGOKGJMQPV", 8, 255, false, 0x8403, {}},
};

TEST(SimFrameLine, WorkedFramesDecodeAndEncodeBack) {
  for (const LineCase& c : kWorkedFrames) {
    const sim::DecodedLine d = sim::DecodeLine(c.line, c.addressLength);
    ASSERT_EQ(d.error, sim::LineError::None) << c.line;
    EXPECT_EQ(d.frame.address, c.address) << c.line;
    EXPECT_EQ(d.frame.read, c.read) << c.line;
    EXPECT_EQ(d.frame.hash, c.hash) << c.line;
    EXPECT_EQ(d.frame.data, c.data) << c.line;
    EXPECT_EQ(sim::EncodeLine(sim::FrameBytes(d.frame, c.addressLength)), std::string(c.line) + "\r") << c.line;
  }
}

TEST(SimFrameLine, BroadcastWithElevenBitAddressing) {
  const sim::Frame f{255, false, 0x8403, {}};
  const auto bytes = sim::FrameBytes(f, 11);
  // With 11 bits the address is split: 255 >> 3 = 31 fills the first byte, and the low three bits,
  // 7, go to the top of the second.
  EXPECT_EQ(bytes[0], 0x1F);
  EXPECT_EQ(bytes[1] >> 5, 7);
  EXPECT_EQ(sim::DecodeLine(sim::EncodeLine(bytes).substr(0, 13), 11).frame.address, 255);
}

TEST(SimFrameLine, DamagedLinesAreRefused) {
  const struct {
    const char* line;
    sim::LineError error;
  } cases[] = {
      {"#HGHGONOKVKHM", sim::LineError::BadCrc},        // last nibble changed
      {"#HGHGONOKVKHZ", sim::LineError::BadCharacter},  // "Z" is no nibble
      {"#HGHGONOKVKH", sim::LineError::OddLength},
      {"#", sim::LineError::TooShort},
      {"#HGHGONOK", sim::LineError::TooShort},
      {"HGHGONOKVKHN", sim::LineError::BadCharacter},   // no frame start
  };
  for (const auto& c : cases) EXPECT_EQ(sim::DecodeLine(c.line, 8).error, c.error) << c.line;
  // A correct CRC over a frame whose length nibble claims more data than it carries.
  std::vector<std::uint8_t> raw{16, 0x13, 0x87, 0x84, 1, 2};
  // The control byte 0x13 claims three data bytes and two follow. The CRC is computed over just
  // that, so only the length check can refuse the line.
  const std::uint16_t crc = sim::FrameCrc(raw);
  raw.push_back(static_cast<std::uint8_t>(crc >> 8));
  raw.push_back(static_cast<std::uint8_t>(crc));
  const std::string line = sim::EncodeLine(raw);
  EXPECT_EQ(sim::DecodeLine(line.substr(0, line.size() - 1), 8).error, sim::LineError::LengthMismatch);
}

TEST(SimFrameLine, NeverSendsMoreThanFifteenDataBytes) {
  const sim::Frame f{16, true, 0x1234, std::vector<std::uint8_t>(20, 0xAA)};
  // The length field is one nibble, so 15 of the 20 bytes are kept; address, control, hash and CRC
  // make up the other 6.
  EXPECT_EQ(sim::FrameBytes(f, 8).size(), 15u + 6u);
}

}  // namespace

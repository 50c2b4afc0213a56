/*
 * Checks the link's frame layer against bytes worked out by hand. A request becomes address, a
 * byte of flags and data length, two hash bytes, data and CRC; encode_buffer then writes '#', two
 * letters per byte and CR. Test replies come from the same builder, go into a fixed buffer with a
 * separate count, and pass through ParseReplyLine. Because both directions share that builder, the
 * literal byte tables are what pins the layout.
 */
#include "link/net_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The span points into the string's own storage. A temporary argument is fine as long as the span
// is used within the same full expression, as the calls here do.
std::span<const std::uint8_t> View(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Bytes FrameBytes(const NetFrame& frame) { return Bytes(frame.bytes.begin(), frame.bytes.begin() + frame.size); }

struct WorkedFrame {
  const char* what;
  int offset;
  bool read;
  std::uint16_t hash;
  Bytes data;
  FrameAddressing addressing;
  Bytes bytes;
  std::string line;
};

TEST(Frames, WorkedFramesEncodeByteForByte) {
  // The second byte is the read flag 0x10 plus the data length: 0x10 for a read without data, 0x01
  // for the one-byte write. Each byte becomes two letters counted from 'G', so 0x10 gives "HG" and
  // 0x87 gives "ON".
  const WorkedFrame frames[] = {
      {"read rEAd", 0, true, 0x8784, {}, {16, 8}, {0x10, 0x10, 0x87, 0x84, 0xF4, 0x17}, "#HGHGONOKVKHN\r"},
      {"read rEAd, 11-bit", 0, true, 0x8784, {}, {16, 11}, {0x02, 0x10, 0x87, 0x84, 0x30, 0xA5}, "#GIHGONOKJGQL\r"},
      {"write Addr", 0, false, 0x9F62, {0x10}, {16, 8}, {0x10, 0x01, 0x9F, 0x62, 0x10, 0xD4, 0x1F},
       "#HGGHPVMIHGTKHV\r"},
      {"broadcast APLY", kBroadcastOffset, false, 0x8403, {}, {16, 8}, {0xFF, 0x00, 0x84, 0x03, 0x6A, 0x9F},
       "#VVGGOKGJMQPV\r"},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    const auto frame = BuildRequestFrame(f.offset, f.read, f.hash, f.data, f.addressing);
    ASSERT_TRUE(frame);
    EXPECT_EQ(FrameBytes(*frame), f.bytes);
    EXPECT_EQ(encode_buffer(FrameBytes(*frame)), f.line);
  }
}

TEST(Frames, LineLengthFollowsTheDataLengthAndOversizedDataIsRefused) {
  const Bytes fifteen(15, 0xA5);
  const auto empty = BuildRequestFrame(0, true, 0x1234, {}, {});
  const auto full = BuildRequestFrame(0, false, 0x1234, fifteen, {});
  ASSERT_TRUE(empty && full);
  // '#' and CR take two characters and each byte two more: 2 + 2 * 6 = 14 without data, 2 + 2 * 21
  // = 44 with 15 data bytes.
  EXPECT_EQ(encode_buffer(FrameBytes(*empty)).size(), 14u);
  EXPECT_EQ(encode_buffer(FrameBytes(*full)).size(), 44u);
  EXPECT_EQ(full->bytes[1], 0x0F);

  // The length has four bits beside the read flag; 16 is 0x10 and would land on that flag.
  const Bytes sixteen(16, 0xA5);
  EXPECT_FALSE(BuildRequestFrame(0, false, 0x1234, sixteen, {}));
}

TEST(Frames, AddressPlacement) {
  struct Case {
    int offset;
    FrameAddressing addressing;
    bool read;
    std::uint8_t byte0;
    std::uint8_t byte1;
  };
  // Worked for 0x5AB: 0x5AB >> 3 = 0xB5 is the first byte; the low bits 011 shift up to 0x60 and
  // the read flag makes that 0x70.
  const Case cases[] = {
      {kBroadcastOffset, {100, 8}, true, 0xFF, 0x10},     // broadcast ignores the base address
      {kBroadcastOffset, {100, 11}, false, 0x1F, 0xE0},   // 255 = 0x1F << 3 | 7
      {3, {16, 8}, false, 19, 0x00},                      // base + offset
      {0, {0x5AB, 11}, true, 0xB5, 0x70},                 // upper 8 bits, low 3 bits in bits 7..5
      {0, {16, 10}, true, 16, 0x10},                      // any length but 11 is 8-bit addressing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const auto frame = BuildRequestFrame(c.offset, c.read, 0, {}, c.addressing);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->bytes[0], c.byte0);
    EXPECT_EQ(frame->bytes[1], c.byte1);
  }
}

TEST(Frames, CrcOfAFrameWithItsCrcIsZero) {
  // A property of a CRC without reflection or final inversion: the remainder of message + CRC is 0.
  Bytes message;
  for (int i = 0; i < 40; ++i) {
    message.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    const std::uint16_t crc = hash_buffer(message);
    Bytes withCrc = message;
    // The CRC goes in high byte first; in the other order the remainder would not come out as 0.
    withCrc.push_back(static_cast<std::uint8_t>(crc >> 8));
    withCrc.push_back(static_cast<std::uint8_t>(crc));
    ASSERT_EQ(hash_buffer(withCrc), 0) << i;
  }
  EXPECT_EQ(hash_buffer(Bytes{}), 0);
  EXPECT_EQ(hash_buffer(Bytes{0x80}), 0x943F);  // x^23 mod (x^16 + 0x8F57), by long division
}

TEST(Frames, DecodeTetradsReversesTheEncodingAndRejectsForeignCharacters) {
  const Bytes bytes{0x00, 0x0F, 0xF0, 0xFF, 0x5A};
  const std::string line = encode_buffer(bytes);
  Bytes out(bytes.size());
  // The '#' and the CR are cut off first, because DecodeTetrads takes letters alone.
  ASSERT_TRUE(DecodeTetrads(View(line.substr(1, line.size() - 2)), out));
  EXPECT_EQ(out, bytes);

  // 'W' lies just above the sixteen letters 'G'..'V' and 'F' just below them.
  for (const char* bad : {"GW", "FG", "g0", "G\r"}) {
    Bytes one(1);
    EXPECT_FALSE(DecodeTetrads(View(bad), one)) << bad;
  }
  Bytes tooSmall(1);
  EXPECT_FALSE(DecodeTetrads(View("GGGG"), tooSmall));
}

// A reply as the serial port hands it over: a 29-byte zero-filled buffer and the received count.
struct PortReply {
  std::uint8_t buffer[29] = {};
  int received = 0;
};

// A negative count stands for the number of characters. Characters past 29 are dropped while the
// count stays as given, so a reply can report more than the buffer holds.
PortReply Received(const std::string& chars, int received = -1) {
  PortReply r;
  std::copy_n(chars.begin(), std::min<std::size_t>(chars.size(), 29), r.buffer);
  r.received = received >= 0 ? received : static_cast<int>(chars.size());
  return r;
}

ReplyCheck Check(const PortReply& r, ReplyFrame& frame) { return ParseReplyLine(r.buffer, r.received, frame); }

// Data must be at most 15 bytes, since the builder's result is dereferenced unchecked.
std::string ReplyLine(std::uint8_t address, std::uint16_t hash, const Bytes& data) {
  const auto frame = BuildRequestFrame(0, false, hash, data, {address, 8});
  return encode_buffer(FrameBytes(*frame));
}

TEST(Frames, ReplyChecks) {
  const std::string good = ReplyLine(16, 0x8784, {0x01, 0x02, 0x03});
  std::string flipped = good;
  // Position 7 is the high nibble of the second hash byte. Both replacements are valid letters, so
  // the line still decodes and the CRC has to catch the change.
  flipped[7] = flipped[7] == 'G' ? 'H' : 'G';
  std::string foreign = good;
  foreign[5] = 'z';
  std::string announcesMore = ReplyLine(16, 0x8784, {0x01, 0x02, 0x03, 0x04});
  struct Case {
    const char* what;
    PortReply reply;
    ReplyCheck expected;
  };
  // A lone '#' is no start, while '#' with a CR is a bad frame. In the row with too many bytes,
  // the inserted "GG" becomes the second byte and announces no data although more follows. The
  // last row holds extra characters that lie beyond the count and must be ignored.
  const Case cases[] = {
      {"nothing", Received(""), ReplyCheck::NoFrameStart},
      {"a lone #", Received("#"), ReplyCheck::NoFrameStart},
      {"other start", Received("H" + good.substr(1)), ReplyCheck::NoFrameStart},
      {"# and CR over a zero-filled buffer", Received("#\r"), ReplyCheck::BadFrame},
      {"shorter than a frame", Received("#GGGGGGGG\r"), ReplyCheck::BadFrame},
      {"last byte missing", Received(good.substr(0, good.size() - 3) + "\r"), ReplyCheck::BadFrame},
      {"a changed nibble", Received(flipped), ReplyCheck::BadFrame},
      {"a foreign character", Received(foreign), ReplyCheck::BadFrame},
      {"more bytes than announced", Received(announcesMore.substr(0, 3) + "GG" + announcesMore.substr(3)),
       ReplyCheck::BadFrame},
      {"good", Received(good), ReplyCheck::Ok},
      {"good, more characters after the CR", Received(good + "HHHH", static_cast<int>(good.size())),
       ReplyCheck::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyFrame frame;
    EXPECT_EQ(Check(c.reply, frame), c.expected);
  }
}

TEST(Frames, AnAcceptedReplyIsTakenApart) {
  ReplyFrame frame;
  ASSERT_EQ(Check(Received(ReplyLine(0x21, 0x0233, {51})), frame), ReplyCheck::Ok);
  EXPECT_EQ(frame.address, 0x21);
  EXPECT_EQ(frame.hash, 0x0233);
  ASSERT_EQ(frame.dataLength, 1u);
  EXPECT_EQ(frame.data[0], 51);
}

TEST(Frames, RepliesCutOffAtTheBufferEnd) {
  // Eight data bytes need 30 characters: the buffer keeps 29 without the CR, the count is 29 + 1, and
  // the whole frame is still there. Nine data bytes are cut inside the frame and fail.
  const std::string eight = ReplyLine(16, 0x1111, Bytes(8, 0x42));
  ASSERT_EQ(eight.size(), 30u);
  ReplyFrame frame;
  EXPECT_EQ(Check(Received(eight, 30), frame), ReplyCheck::Ok);
  EXPECT_EQ(frame.dataLength, 8u);

  const std::string nine = ReplyLine(16, 0x1111, Bytes(9, 0x42));
  // The frame needs 15 bytes, but '#' and 28 letters bring 14.
  EXPECT_EQ(Check(Received(nine, 30), frame), ReplyCheck::BadFrame);
  // Seven data bytes make the longest reply that fits with its CR: 2 + 2 * 13 = 28.
  const std::string seven = ReplyLine(16, 0x1111, Bytes(7, 0x42));
  EXPECT_EQ(seven.size(), 28u);
  EXPECT_EQ(Check(Received(seven), frame), ReplyCheck::Ok);
}

}  // namespace

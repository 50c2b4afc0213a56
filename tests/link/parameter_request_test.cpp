// Parameter requests where the exact bytes matter: a hand-driven peer on a pseudo-terminal plays the
// device and the test reads the request frames it got.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/net_protocol.h"
#include "link/net_settings_state.h"
#include "link/support/pty_peer.h"
#include "link/support/reply_lines.h"
#include "link/support/sim_fixture.h"
#include "model/app_state.h"
#include "model/parameter.h"

namespace {

using namespace std::chrono_literals;
using linktest::DeviceReply;
using linktest::PtyPeer;
using Action = PtyPeer::Action;
using Bytes = std::vector<std::uint8_t>;

// Texts of the system, copied from its description.
const std::string kInvalidCombinationText =
    "Недопустимое сочетание значений параметров (Изменение параметра было запрещено функцией Valid)";
const std::string kBadValueText = "Неверное значение (неудается закодировать данные)";
const std::string kNoWriteFormHead = "Метод формирования посылки записи для команды '";
const std::string kNoWriteFormTail = "' не определен.";
const std::string kAttributeSizeText = "Ошибка атрибутов; размер ответа не совпадает с ожидаемым.\n";
const std::string kUndecodableText = "Не могу раскодировать ответ";
const std::string kOtherCommandText = "Пришла посылка с кодом команды, отличным от посланной и от n.Err.\n";
// The bytes are the value 192 = 0xC0 followed by the index 300 = 0x012C, high byte first. The peer
// answers with the same three bytes. The size of the data comes first for the request and last for
// the reply.
const std::vector<std::string> kWriteDump = {
    "Размер инф-ой части посылки 3 байт.",
    ">> Посылка: # 0 : 192 = 0xC0 (А)",
    ">> Посылка: # 1 : 001 = 0x01 (.)",
    ">> Посылка: # 2 : 044 = 0x2C (,)",
    "<< Ответ: # 0 : 192 = 0xC0 (А)",
    "<< Ответ: # 1 : 001 = 0x01 (.)",
    "<< Ответ: # 2 : 044 = 0x2C (,)",
    "Инф-ная часть квитанции ответа имеет размер 3 байт.",
};
// Our own text for an error reply without its code.
const std::string kErrorWithoutCodeText = "Пришла посылка n.Err без кода ошибки.";

constexpr std::uint8_t kAddress = 16;
constexpr std::uint16_t kErrHash = 0x0233;  // "n.Err"
const std::uint16_t kAttrHash = model::GetHashCode("Attr");
const std::uint16_t kMasterHash = model::GetHashCode("M.s.t.r.");

// A request line taken apart by hand: "#", nibbles "G".."V", CR.
struct SentFrame {
  // The defaults are also what Decode returns for a line too short to be a frame.
  bool read = false;
  std::uint16_t hash = 0;
  Bytes data;
};

// Each pair of letters gives one byte: "HG" is 1 << 4 | 0 = 0x10. The CRC is dropped without being
// checked, and the data is whatever lies between the hash and the last two bytes.
SentFrame Decode(const std::string& line) {
  Bytes bytes;
  for (std::size_t i = 1; i + 1 < line.size() && line[i] != '\r'; i += 2)
    bytes.push_back(static_cast<std::uint8_t>((line[i] - 'G') << 4 | (line[i + 1] - 'G')));
  SentFrame f;
  // Address, length byte, hash and CRC already take six bytes; with fewer, the iterators below
  // would cross.
  if (bytes.size() < 6) return f;
  f.read = (bytes[1] & 0x10) != 0;
  f.hash = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
  f.data.assign(bytes.begin() + 4, bytes.end() - 2);
  return f;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes HashBytes(std::uint16_t hash) { return {static_cast<std::uint8_t>(hash >> 8), static_cast<std::uint8_t>(hash)}; }

std::unique_ptr<model::Parameter> Indexed(const char* name, const char* type, int index, int period) {
  auto p = std::make_unique<model::Parameter>(name);
  p->SetType(type);
  p->m_bHasIndex = true;
  p->m_nLinearIndex = index;
  p->m_nAttrPeriod = period;
  return p;
}

class ParameterRequestTest : public ::testing::Test {
protected:
  // The order matters: the port gets the peer's name before it is opened. A failed open is a fatal
  // failure here, so gtest skips the test body.
  void SetUp() override {
    model::theAppState().Reset();
    SerialPortSettings s;
    s.portName = peer.portName();
    s.baudRate = 115200;
    protocol.Port().SetSettings(s);
    protocol.Port().SetTransmitMode(SerialPort::kAutomatic);
    protocol.SetExitBits(&exitBits);
    ASSERT_EQ(protocol.Port().Open(), 0);
  }
  void TearDown() override { model::theAppState().Reset(); }

  // The frames the peer got for one request.
  std::vector<SentFrame> Run(bool read, model::Parameter& p, int& result, DumpSink* dump = nullptr) {
    result = protocol.RequestParameter(read, p, dump);
    // The peer is stopped before its requests are read. A test that calls Run in a loop therefore
    // sets up the peer again on each pass.
    peer.Stop();
    std::vector<SentFrame> frames;
    for (const std::string& line : peer.Requests()) frames.push_back(Decode(line));
    return frames;
  }

  // Answers value requests with `value` and the request's index, attribute requests with the
  // attribute byte `attributes` and the request's index and hash.
  void ServeDevice(const Bytes& value, std::uint8_t attributes) {
    // The value and attributes are captured by copy because the peer calls this after ServeDevice
    // has returned.
    peer.ServeWith([=](const std::string& line) -> std::optional<std::string> {
      const SentFrame f = Decode(line);
      if (f.hash == kAttrHash || f.hash == kMasterHash) {
        // Data of 5 or 3 bytes starts with a setting byte, which is left out of the answer: 03 00
        // 2C and the hash become 00 2C and the hash. Data of other lengths is a read request and
        // is returned whole behind the attribute byte.
        const Bytes tail(f.data.end() - (f.data.size() == 3 || f.data.size() == 5 ? f.data.size() - 1 : f.data.size()),
                         f.data.end());
        return DeviceReply(kAddress, f.hash, Cat({attributes}, tail));
      }
      // The index is the last two bytes both in a read, where it stands alone, and in a write,
      // where it follows the value. A request with less data than that must not be sent to this
      // peer.
      return DeviceReply(kAddress, f.hash, Cat(value, Bytes(f.data.end() - 2, f.data.end())));
    });
  }

  PtyPeer peer;
  NetProtocol protocol;
  std::atomic<std::uint32_t> exitBits{0};
};

TEST_F(ParameterRequestTest, TheIndexFollowsTheValueButTheAttributeRequestCarriesOnlyItsLowByte) {
  model::theAppState().m_nAccessLevel = model::kAccessFull;  // so that a write sets the attributes
  for (bool read : {true, false}) {
    SCOPED_TRACE(read ? "read" : "write");
    // Index 300 needs both bytes, which makes the difference visible: 0x012C goes with the value
    // as 01 2C and with the attributes as 00 2C.
    auto p = Indexed("F.tim", "DEC_dot", 300, 4);
    p->SetValue("5");
    ServeDevice({0x05}, 0x03);
    int result = -1;
    const auto frames = Run(read, *p, result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].hash, p->GetHashCode());
    EXPECT_EQ(frames[0].read, read);
    EXPECT_EQ(frames[0].data, read ? Bytes({0x01, 0x2C}) : Bytes({0x05, 0x01, 0x2C}));
    EXPECT_EQ(frames[1].hash, kAttrHash);
    EXPECT_EQ(frames[1].read, read);
    const Bytes attributeTail = Cat({0x00, 0x2C}, HashBytes(p->GetHashCode()));
    // Setting: bit 0 the access attribute (1), bit 1 set while the owner attribute is 0.
    EXPECT_EQ(frames[1].data, read ? attributeTail : Cat({0x03}, attributeTail));
    EXPECT_EQ(p->Value(), "5");
  }
}

TEST_F(ParameterRequestTest, TheDumpShowsEveryByteSentAndReceived) {
  // With the period 0 the expected dump contains the exchange of the value alone.
  auto p = Indexed("F.tim", "DEC_dot", 300, 0);
  p->SetValue("192");
  ServeDevice({0xC0}, 0);
  DumpLines dump;
  int result = -1;
  Run(false, *p, result, &dump);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dump.lines, kWriteDump);
}

TEST_F(ParameterRequestTest, AValueThatCannotBeSentIsRefusedWithoutTouchingTheLine) {
  struct Case {
    const char* name;
    const char* type;
    const char* value;
    int result;
    std::string status;
  };
  // Result 4 goes with a text that cannot be encoded for its type, result 3 with a parameter that
  // has no form for writing; the second message also names the parameter.
  const Case cases[] = {
      {"Lo.L", "STORED_DOT", "abc", 4, kBadValueText},
      {"rEGL", "Отключен:Включен", "Может_быть", 4, kBadValueText},
      {"t.Stp", "CLK_frm", "1:x5", 4, kBadValueText},
      {"F.tim", "DEC_dot", "70000", 4, kBadValueText},
      {"dev", "string", "gvz", 3, kNoWriteFormHead + "dev" + kNoWriteFormTail},
      {"Obj.t", "ASCI", "Obj1", 3, kNoWriteFormHead + "Obj.t" + kNoWriteFormTail},
  };
  for (const Case& c : cases) {
    for (bool withDump : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withDump ? " with a dump" : ""));
      auto p = Indexed(c.name, c.type, 1, 0);
      p->SetValue(c.value);
      p->SetChangedByUser(true);
      DumpLines dump;
      peer.Serve({});
      int result = -1;
      const auto frames = Run(false, *p, result, withDump ? &dump : nullptr);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(p->Status(), c.status);
      EXPECT_TRUE(frames.empty());
      // The device never got the value, so the user's text and its mark as changed must both
      // survive.
      EXPECT_TRUE(p->ChangedByUser());
      EXPECT_EQ(p->Value(), c.value);
      if (withDump) {
        // Since nothing is sent, the dump holds the refusal and no bytes.
        EXPECT_EQ(dump.lines, std::vector<std::string>{c.status});
      }
    }
  }
}

TEST_F(ParameterRequestTest, TheMastersRetrySetsTheAccessBackAlsoWhenTheRetriedWriteFails) {
  model::theAppState().m_nAccessLevel = model::kAccessFull;
  protocol.m_bMasterMode = true;
  auto p = Indexed("F.tim", "DEC_dot", 8, 4);
  p->SetValue("5");
  p->SetChangedByUser(true);
  p->SetAccess(0);
  p->SetAccessChanged(true);
  p->SetOwnerChanged(true);
  const Bytes tail = Cat({0x00, 0x08}, HashBytes(p->GetHashCode()));
  // The replies follow the expected course: 51 refuses the write, the master command opens the
  // access, the repeated write fails with 71, and a second master command closes the access. The
  // setting byte is 0x03 with access 1 and 0x02 with access 0, as the owner attribute is 0 both
  // times.
  peer.Serve({Action::Send(DeviceReply(kAddress, kErrHash, {51})),
              Action::Send(DeviceReply(kAddress, kMasterHash, Cat({0x03}, tail))),
              Action::Send(DeviceReply(kAddress, kErrHash, {71})),
              Action::Send(DeviceReply(kAddress, kMasterHash, Cat({0x02}, tail)))});
  int result = -1;
  const auto frames = Run(false, *p, result);
  EXPECT_EQ(result, 1);
  // The status comes from the second refusal, code 71, not from the 51 that led to the retry.
  EXPECT_EQ(p->Status(), kInvalidCombinationText);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1].hash, kMasterHash);
  EXPECT_EQ(frames[1].data, Cat({0x03}, tail));  // opened: access 1, the user's
  EXPECT_EQ(frames[2].data, frames[0].data);     // the same write again
  EXPECT_EQ(frames[3].hash, kMasterHash);
  EXPECT_EQ(frames[3].data, Cat({0x02}, tail));  // closed again as before
  EXPECT_EQ(p->Access(), 0);
  EXPECT_EQ(p->Owner(), 0);
  // The value was not accepted, so it still counts as changed. The closing command has sent access
  // and owner, so neither of those is pending any longer.
  EXPECT_TRUE(p->ChangedByUser());
  EXPECT_FALSE(p->AccessChanged());
  EXPECT_FALSE(p->OwnerChanged());
}

TEST_F(ParameterRequestTest, OnlyAnErrorReplyWithCode51IsARefusalByTheAttributes) {
  model::theAppState().m_nAccessLevel = model::kAccessFull;
  // Access level and master mode are the same as in the retry test, so the reply's hash has to be
  // what prevents a retry.
  protocol.m_bMasterMode = true;
  auto p = Indexed("F.tim", "DEC_dot", 8, 4);
  p->SetValue("5");
  // Another command's reply whose data happens to start with 51 (and that is all that ever comes).
  peer.Serve({Action::Send(DeviceReply(kAddress, 0x1234, {51, 0x00, 0x08}))});
  int result = -1;
  const auto frames = Run(false, *p, result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(frames.size(), 1u) << "the write alone: no attributes opened for a repeat";
  EXPECT_EQ(p->Status(), kOtherCommandText);
}

TEST_F(ParameterRequestTest, FailedAttributeAndDecodingStepsLeaveTheirTextAndResult) {
  struct Case {
    const char* what;
    const char* type;
    std::string valueReply;
    std::string attributeReply;
    int result;
    std::string status;
  };
  auto p0 = Indexed("rEGL", "Отключен:Включен", 0, 1);
  // The cases below all use this name, so one hash serves for their replies.
  const std::uint16_t hash = p0->GetHashCode();
  // Results 200 and 201 belong to an attribute step that fails after the value was read. The
  // attribute reply of the wrong size has six bytes instead of attribute, index and hash, which
  // make five. Item 5 does not exist in a list of two, hence result 2.
  const Case cases[] = {
      {"error reply without a code", "DEC_dot", DeviceReply(kAddress, hash, {0x01, 0x00, 0x00}),
       DeviceReply(kAddress, kErrHash, {}), 200, kErrorWithoutCodeText},
      {"attribute reply of the wrong size", "DEC_dot", DeviceReply(kAddress, hash, {0x01, 0x00, 0x00}),
       DeviceReply(kAddress, kAttrHash, Cat({0x03, 0x01, 0x00, 0x00}, HashBytes(hash))), 201, kAttributeSizeText},
      {"no such item", "Отключен:Включен", DeviceReply(kAddress, hash, {0x05, 0x00, 0x00}), "", 2, kUndecodableText},
      {"value error reply without a code", "DEC_dot", DeviceReply(kAddress, kErrHash, {}), "", 1,
       kErrorWithoutCodeText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = Indexed("rEGL", c.type, 0, 1);
    // The old text lets the check below see that an undecodable reply empties the value instead of
    // leaving it.
    p->SetValue("прежнее");
    peer.Serve({Action::Send(c.valueReply), Action::Send(c.attributeReply)});
    int result = -1;
    Run(true, *p, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(p->Status(), c.status);
    if (c.result == 2) {
      EXPECT_EQ(p->Value(), "");
    }
  }
}

TEST(PortSettingsTest, TheProgramsSettingsReachThePortAndCountAsApplied) {
  struct Case {
    const char* parity;
    std::uint32_t code;
  };
  // The texts are matched whatever their case. The last one matches nothing and leaves the code
  // that was set before, 0.
  const Case cases[] = {{"Отсутствует", 3}, {"четность", 1}, {"НЕЧЕТНОСТЬ", 4}, {"<неверное значние>", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parity);
    linktest::TempConfig config;
    NetProtocol protocol;
    SerialPortSettings before;
    before.parityCode = 0;  // what an unknown parity text leaves
    protocol.Port().SetSettings(before);
    // This refers to the protocol's own settings, which ApplyPortSettings reads; values set on a
    // copy would not reach the port.
    model::NetRS485prg& settings = protocol.m_ProgramSettings;
    settings.CreateParameters();
    settings.SetValue("Port", "COM5", true);
    settings.SetValue("bPS", "57600", true);
    // The prefix makes the text hexadecimal: 0x20 arrives in the port as 32.
    settings.SetValue("Addr", "0x20", true);  // read like "%i"
    settings.SetValue("A.Len", "11", true);
    settings.SetValue("LEn", "7", true);
    settings.SetValue("Sbit", "2", true);
    settings.SetValue("PrtY", c.parity, true);
    // The flag is raised by hand so that the check at the end proves that applying the settings
    // lowers it.
    g_NetSettingsWritten = true;

    protocol.ApplyPortSettings();
    const SerialPortSettings s = protocol.Port().Settings();
    EXPECT_EQ(s.portName, "COM5");
    EXPECT_EQ(s.baudRate, 57600u);
    EXPECT_EQ(s.baseAddress, 32u);
    EXPECT_EQ(s.addressLength, 11u);
    EXPECT_EQ(s.dataBits, 7u);
    EXPECT_EQ(s.stopBits, 2u);
    EXPECT_EQ(s.parityCode, c.code);
    // Once the port has them, the settings must no longer count as changed, and the flag must be
    // down as well.
    EXPECT_FALSE(settings.IsChanged(true));
    EXPECT_FALSE(g_NetSettingsWritten);
  }
}

}  // namespace

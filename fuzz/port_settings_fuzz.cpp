// The program's own port settings as the settings file holds them ("address", "address_length",
// "baud_rate", "byte_size", "stop_bits", "parity_scheme", "port_number", "rts_control"; numbers, or
// texts where a hand edit put them): read into the network-settings element, applied to the serial
// port, the port opened on a scripted line that stays silent and one request sent, then the element
// dropped, which writes its values back. A number the program was never asked to change must come
// back as it was: the next run would otherwise talk to another address or at another rate without
// anybody having chosen it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/net_protocol.h"
#include "link/serial_port.h"
#include "model/app_state.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "support/fuzz_support.h"

namespace {

constexpr const char* kNetworkValues[] = {"address",       "address_length", "baud_rate",  "byte_size",
                                          "stop_bits",     "parity_scheme",  "port_number"};

class SilentLine : public platform::LineScript {
public:
  void Written(std::span<const std::uint8_t>) override {}
  std::optional<std::vector<std::uint8_t>> NextChunk() override { return std::nullopt; }
};

std::optional<std::uint32_t> DwordOf(const std::vector<platform::Settings::Value>& values, const char* name) {
  // The first value of the name is the one the settings find.
  for (const platform::Settings::Value& v : values) {
    if (platform::text::EqualsNoCase(v.name, name)) {
      if (v.kind == platform::Settings::Kind::Dword) return v.dword;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(0), true);
  (void)prepared;
  platform::Settings& settings = platform::Settings::Instance();
  fuzz::WriteWorkFile("gvz880.conf", fuzz::Bytes(data, size));
  const std::vector<platform::Settings::Value> before = settings.Values(platform::kProgramKey);
  {
    auto protocol = std::make_unique<NetProtocol>();
    std::atomic<std::uint32_t> exitBits{0};
    protocol->SetExitBits(&exitBits);
    protocol->m_ProgramSettings.CreateParameters();
    protocol->ApplyPortSettings();
    protocol->Port().SetLineScript(std::make_shared<SilentLine>());
    protocol->Port().SetTransmitMode(SerialPort::kAutomatic);
    if (protocol->Port().Open() == SerialPort::kOpenOk) {
      NetProtocol::ReplyData reply{};
      std::uint8_t length = 0;
      std::string error;
      const std::uint8_t index[2] = {0, 1};
      if (protocol->Transact(0, true, 0x1234, index, reply, length, error) != 0) {
        fuzz::PropertyFailed("a silent line answered");
      }
      if (error.empty()) fuzz::PropertyFailed("a request on a silent line failed without a text");
    }
  }
  const std::vector<platform::Settings::Value> after = settings.Values(platform::kProgramKey);
  for (const char* name : kNetworkValues) {
    const auto was = DwordOf(before, name);
    if (was && DwordOf(after, name) != was) {
      const auto now = DwordOf(after, name);
      fuzz::PropertyFailed(std::string("the port settings' write-back changed \"") + name + "\" from " +
                           std::to_string(*was) + " to " + (now ? std::to_string(*now) : std::string("nothing")));
    }
  }
  return 0;
}

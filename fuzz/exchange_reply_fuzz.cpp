// The device's replies as the exchange takes them: the serial port opened on a scripted line whose
// bytes come from the input, under the exchange engine's single read, write and compare, the
// attribute requests (with their size check), the identity check, the single-parameter dialog's
// request with its dump, and the service dialogs' own transaction of a command whose reply must end
// with the last bytes of the request (the calibration's input index). Reply judgement, retries, the device error texts and the value decoders of
// the parameter all run as on a real line; no time passes, a read that finds no bytes left times out
// at once.
//
// The input is taken apart by FuzzedDataProvider: the choices (operation, parameter, modes, values)
// from its end, the line's chunks from its front. A chunk is either raw bytes or a whole reply frame
// built by the simulator's own codec for the request just sent (with the request's hash or another,
// its data from the input, optionally ending with the request's own last data bytes), so that the
// fuzzer reaches the value decoders and the echo check without forging CRCs.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/device.h"
#include "link/device_errors.h"
#include "link/exchange_operations.h"
#include "link/net_settings_state.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "platform/archive.h"
#include "platform/serial.h"
#include "sim/frame_line.h"
#include "support/fuzz_support.h"

namespace {

enum class Operation { kRead, kWrite, kCompare, kAttributes, kIdentityCheck, kDumpedRequest, kTransaction, kCount };

class FuzzedLine : public platform::LineScript {
public:
  void Start(FuzzedDataProvider& input, int addressLength) {
    m_Input = &input;
    m_nAddressLength = addressLength;
    m_LastRequest.clear();
  }

  void Written(std::span<const std::uint8_t> bytes) override {
    m_LastRequest.assign(bytes.begin(), bytes.end());
    while (!m_LastRequest.empty() && (m_LastRequest.back() == '\r' || m_LastRequest.back() == '\n')) {
      m_LastRequest.pop_back();
    }
  }

  std::optional<std::vector<std::uint8_t>> NextChunk() override {
    if (!m_Input || m_Input->remaining_bytes() == 0) return std::nullopt;
    switch (m_Input->ConsumeIntegralInRange<int>(0, 2)) {
      case 0: return m_Input->ConsumeBytes<std::uint8_t>(m_Input->ConsumeIntegralInRange<std::size_t>(0, 48));
      case 1: return ReplyFrame(false);
      default: return ReplyFrame(true);
    }
  }

private:
  // A frame as the device would answer the last request: its own hash (or another), or "n.Err".
  std::vector<std::uint8_t> ReplyFrame(bool deviceError) {
    const std::string request(m_LastRequest.begin(), m_LastRequest.end());
    const sim::DecodedLine decoded = sim::DecodeLine(request, m_nAddressLength);
    sim::Frame frame;
    frame.address = decoded.error == sim::LineError::None ? decoded.frame.address : 16;
    frame.read = decoded.frame.read;
    const bool ownHash = m_Input->ConsumeBool();
    frame.hash = deviceError ? kDeviceErrorHash
                             : ownHash ? decoded.frame.hash : m_Input->ConsumeIntegral<std::uint16_t>();
    frame.data = m_Input->ConsumeBytes<std::uint8_t>(m_Input->ConsumeIntegralInRange<std::size_t>(0, 15));
    if (!deviceError && decoded.error == sim::LineError::None && m_Input->ConsumeBool()) {
      const std::vector<std::uint8_t>& sent = decoded.frame.data;
      const std::size_t echo = std::min<std::size_t>(sent.size(), m_Input->ConsumeIntegralInRange<std::size_t>(0, 3));
      frame.data.resize(std::min<std::size_t>(frame.data.size(), 15 - echo));
      frame.data.insert(frame.data.end(), sent.end() - static_cast<std::ptrdiff_t>(echo), sent.end());
    }
    const std::string line = sim::EncodeLine(sim::FrameBytes(frame, m_nAddressLength));
    return {line.begin(), line.end()};
  }

  FuzzedDataProvider* m_Input = nullptr;
  int m_nAddressLength = 8;
  std::vector<std::uint8_t> m_LastRequest;
};

struct ExchangeFixture {
  ExchangeFixture() {
    fuzz::PrepareProgram(0);
    device = std::make_unique<Device>();
    if (device->ParameterCount() == 0) fuzz::PropertyFailed("the small table did not load");
    device->SetExitBits(&exitBits);
    device->Port().SetLineScript(line);
    device->Port().SetTransmitMode(SerialPort::kAutomatic);
    SerialPortSettings settings;
    settings.baudRate = 115200;
    device->Port().SetSettings(settings);
    if (device->Port().Open() != SerialPort::kOpenOk) fuzz::PropertyFailed("the scripted line does not open");
    platform::ArchiveWriter values;
    device->SerializeValues(values);
    startValues = values.Take();
  }

  // Every input starts from the table as it was loaded, with nothing counted or cancelled.
  void Reset() {
    platform::ArchiveReader values(startValues);
    device->SerializeValues(values);
    device->m_hCancelEvent.ResetEvent();
    device->m_bLinkLost = false;
    device->m_nDifferenceCount = 0;
    device->m_strDifferences.clear();
    g_ReadFailureCount = 0;
    g_NetSettingsWritten = false;
    exitBits = 0;
  }

  std::shared_ptr<FuzzedLine> line = std::make_shared<FuzzedLine>();
  std::unique_ptr<Device> device;
  std::atomic<std::uint32_t> exitBits{0};
  std::vector<std::uint8_t> startValues;
};

void Run(Device& device, FuzzedDataProvider& input, Operation operation) {
  model::Parameter& parameter = device.ParameterAt(input.ConsumeIntegralInRange<int>(0, device.ParameterCount() - 1));
  switch (operation) {
    case Operation::kRead:
      ReadParameter(&parameter, 0);
      break;
    case Operation::kWrite:
      parameter.MyConverter::SetValue(input.ConsumeRandomLengthString(24));
      parameter.SetChangedByUser(true);
      WriteParameter(&parameter, input.ConsumeIntegralInRange<int>(-1, 1));
      break;
    case Operation::kCompare:
      CompareParameter(&parameter);
      break;
    case Operation::kAttributes: {
      std::uint8_t access = input.ConsumeIntegral<std::uint8_t>();
      std::uint8_t owner = input.ConsumeIntegral<std::uint8_t>();
      std::string status;
      device.RequestAttributes(input.ConsumeBool(), parameter.GetHashCode(), parameter.m_bHasIndex,
                               parameter.m_nLinearIndex, access, owner, status, parameter.m_nAddressOffset);
      break;
    }
    case Operation::kIdentityCheck: {
      std::uint8_t result = 0;
      std::string errors, information;
      device.CheckDevice(&result, errors, false, &information);
      break;
    }
    case Operation::kDumpedRequest: {
      DumpLines dump;
      device.RequestParameter(input.ConsumeBool(), parameter, &dump);
      break;
    }
    case Operation::kTransaction: {
      const std::uint16_t hash = input.ConsumeIntegral<std::uint16_t>();
      const std::vector<std::uint8_t> data = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 15));
      const std::size_t echoLength = input.ConsumeIntegralInRange<std::size_t>(0, 3);
      NetProtocol::ReplyData reply{};
      std::uint8_t length = 0;
      std::string error;
      if (device.Transact(0, input.ConsumeBool(), hash, data, reply, length, error, echoLength) == 1) {
        // The reply taken must be the request's: it ends with the request's last bytes.
        const std::size_t echo = std::min(echoLength, data.size());
        if (length > reply.size() || length < echo ||
            !std::equal(data.end() - static_cast<std::ptrdiff_t>(echo), data.end(), reply.begin() + (length - echo))) {
          fuzz::PropertyFailed("a transaction took a reply that does not end with the request's echo");
        }
      }
      break;
    }
    case Operation::kCount:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ExchangeFixture fixture;
  fixture.Reset();
  FuzzedDataProvider input(data, size);
  const auto operation = static_cast<Operation>(
      input.ConsumeIntegralInRange<int>(0, static_cast<int>(Operation::kCount) - 1));
  model::AppState& state = model::theAppState();
  state.m_nAccessLevel = input.ConsumeIntegralInRange<int>(model::kAccessMinimal, model::kAccessFull);
  state.m_bMenuNoAttributes = input.ConsumeBool();
  fixture.device->m_bMasterMode = input.ConsumeBool();
  const int addressLength = input.ConsumeBool() ? 11 : 8;
  SerialPortSettings settings = fixture.device->Port().Settings();
  settings.addressLength = static_cast<std::uint32_t>(addressLength);
  settings.baseAddress = input.ConsumeIntegralInRange<std::uint32_t>(0, 2047);
  fixture.device->Port().SetSettings(settings);
  fixture.line->Start(input, addressLength);
  Run(*fixture.device, input, operation);
  return 0;
}

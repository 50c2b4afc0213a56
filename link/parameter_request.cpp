// Parameter-level requests of the protocol: one parameter read from or written to the device with its
// index, address offset and access attributes, the optional byte dump of a request, and the opening
// of the port with the program's own settings.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "link/device_errors.h"
#include "link/net_protocol.h"
#include "link/net_settings_state.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "model/registry_settings.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace {

namespace text = platform::text;

// Texts shown to the user, kept byte for byte. The dump lines take the byte's character as a text,
// so that a Windows-1251 byte shows as its letter in the UTF-8 log.
constexpr const char* kTextNoWriteFormHead = "Метод формирования посылки записи для команды '";
constexpr const char* kTextNoWriteFormTail = "' не определен.";
constexpr const char* kTextBadValue = "Неверное значение (неудается закодировать данные)";
constexpr const char* kTextStrangeEncoding = "Предупреждение: странный ответ от ConvertToData(...)";
constexpr const char* kDumpRequestSize = "Размер инф-ой части посылки %i байт.";
constexpr const char* kDumpSentByte = ">> Посылка: #%2i : %03i = 0x%02X (%s)";
constexpr const char* kDumpReceivedByte = "<< Ответ: #%2i : %03i = 0x%02X (%s)";
constexpr const char* kDumpReplySize = "Инф-ная часть квитанции ответа имеет размер %1i байт.";
constexpr const char* kNodeIndexFragment = "ндекс параметр";
constexpr const char* kTextUndecodable = "Не могу раскодировать ответ";
constexpr const char* kTextAttributeSize = "Ошибка атрибутов; размер ответа не совпадает с ожидаемым.\n";
constexpr const char* kTextPortOpenHead = "Неудается открыть порт ";
constexpr const char* kTextPortOpenTail = ". Связь с сетью отсутствует. Проверьте сетевые параметры";
constexpr const char* kCaptionPortOpen = "Ошибка драйвера последовательного порта";
constexpr const char* kParityNone = "Отсутствует";
constexpr const char* kParityEven = "Четность";
constexpr const char* kParityOdd = "Нечетность";

constexpr const char* kUserAttributes = "Attr";
constexpr const char* kMasterAttributes = "M.s.t.r.";
constexpr const char* kGraphAbscissa = "absc";
constexpr const char* kGraphOrdinate = "ordn";

// Settings of the program's port, by parameter name.
constexpr const char* kSettingPort = "Port";
constexpr const char* kSettingBaud = "bPS";
constexpr const char* kSettingAddress = "Addr";
constexpr const char* kSettingAddressLength = "A.Len";
constexpr const char* kSettingDataBits = "LEn";
constexpr const char* kSettingStopBits = "Sbit";
constexpr const char* kSettingParity = "PrtY";
constexpr std::size_t kMaxPortName = 31;
constexpr const char* kSettingRtsControl = "rts_control";

constexpr std::uint8_t kAccessBit = 0x01;
constexpr std::uint8_t kNotOwnerBit = 0x02;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr int kEncodeOk = 1;
constexpr int kEncodeNoItem = 0;
constexpr int kEncodeImpossible = -1;

model::AppState& App() { return model::theAppState(); }

bool FullAccess() { return App().m_nAccessLevel.load() == model::kAccessFull; }

// The reply to a parameter request carries the request's layout: an indexed parameter's reply ends in
// its index, and an attribute reply in the index and the parameter's hash.
constexpr std::size_t kIndexBytes = 2;
constexpr std::size_t kHashBytes = 2;
std::size_t ParameterEcho(const model::Parameter& parameter) { return parameter.m_bHasIndex ? kIndexBytes : 0; }

void AppendIndex(std::vector<std::uint8_t>& data, int index) {
  data.push_back(static_cast<std::uint8_t>((index >> 8) & 0xFF));
  data.push_back(static_cast<std::uint8_t>(index & 0xFF));
}

// Commands the device only answers and texts have no write form; any other failed encoding is a
// value that does not fit its type.
bool HasWriteForm(const model::Parameter& parameter) {
  for (const char* readOnly : {"dev", "ver", "exit"})
    if (text::EqualsNoCase(parameter.Name(), readOnly)) return false;
  return parameter.Kind() != model::ValueKind::Text;
}

std::string DumpCharacter(std::uint8_t byte) {
  if (byte < kFirstPrintable) return ".";
  return text::Cp1251ToUtf8(std::string(1, static_cast<char>(byte)));
}

void DumpBytes(DumpSink& dump, const char* format, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    dump.AddLine(text::Format(format, static_cast<int>(i), static_cast<int>(b), static_cast<unsigned>(b),
                              DumpCharacter(b).c_str()));
  }
}

bool IsGraphNode(const model::Parameter& parameter) {
  return text::EqualsNoCase(parameter.Name(), kGraphAbscissa) || text::EqualsNoCase(parameter.Name(), kGraphOrdinate);
}

// Whether attributes go with this index: every `period`-th index shares them with the ones after it.
bool AttributesAtIndex(std::int32_t period, std::int32_t index) {
  return period != 0 && static_cast<std::int64_t>(index) % period == 0;
}

// A refusal by the attributes is an "n.Err" reply with code 51; another command's reply that happens
// to start with the byte 51 is not one.
bool IsAccessRefusal(const NetProtocol::ReplyData& reply, std::uint8_t length, const std::string& errorText) {
  return length >= 1 && reply[0] == kDeviceErrorAccessDenied &&
         errorText == DeviceErrorText(static_cast<std::int8_t>(kDeviceErrorAccessDenied));
}

// A number setting of the port: "%i" of the value, left as it is when the value is not one.
void ApplyNumber(const model::NetRS485prg& settings, const char* name, std::uint32_t& field) {
  if (!settings.FindParameter(name)) return;
  // Not octal: the editors take "016" as 16 and send the device 16, so the line must use 16 too.
  const auto v = text::ScanDecimalOrHex(settings.GetValue(name));
  if (v && *v >= std::numeric_limits<std::int32_t>::min() && *v <= std::numeric_limits<std::uint32_t>::max())
    field = static_cast<std::uint32_t>(*v);
}

void ApplyParity(const model::NetRS485prg& settings, std::uint32_t& code) {
  const std::string parity = settings.GetValue(kSettingParity);
  if (text::EqualsNoCaseRu(parity, kParityNone)) code = 3;
  if (text::EqualsNoCaseRu(parity, kParityEven)) code = 1;
  if (text::EqualsNoCaseRu(parity, kParityOdd)) code = 4;
}

// A "COMn" name is kept within the 31 characters of the port name; a device path is kept whole, since
// a path cut short could name another file.
std::string PortNameOf(const std::string& value) {
  if (!value.empty() && value.front() == '/') return value;
  return text::Utf8Prefix(value, kMaxPortName);
}

std::string PortOpenFailureText(const std::string& portName) {
  return std::string(kTextPortOpenHead) + portName + kTextPortOpenTail;
}

}  // namespace

// --- RequestParameter -----------------------------------------------------------------------------

int NetProtocol::RequestParameter(bool read, model::Parameter& parameter, DumpSink* dump) {
  if (App().m_dwModeFlags.load() & model::kModeNoDevice) return kRequestOk;
  SerialPort::Lease lease(m_SerialPort);
  parameter.SetStatus("");
  // A request that ends before the line keeps no earlier request's reply as its own.
  parameter.SetRawReply({});
  std::string status;
  const bool portUsable = lease.opened() || m_SerialPort.IsOpen();
  const int result = portUsable ? ExchangeParameter(read, parameter, dump, status) : RefuseClosedPort(status);
  parameter.SetStatus(status);
  return result;
}

// A port that cannot be opened has no line to try: the request fails at once, as the opening failure
// it is, instead of counting sixteen lost frame starts as a line fault.
int NetProtocol::RefuseClosedPort(std::string& status) {
  status = PortOpenFailureText(m_SerialPort.Settings().portName);
  m_pExitBits->fetch_or(model::kExitPortFailed);
  return kRequestFailed;
}

namespace {

// The write's data, or a local refusal: a value that is not sent cannot look like a command (a write
// without data) on the wire, whether or not a dump is kept.
int EncodeWrite(const model::Parameter& parameter, std::vector<std::uint8_t>& data, DumpSink* dump,
                std::string& status) {
  const int encoded = parameter.ConvertToData(data);
  if (encoded == kEncodeImpossible && !HasWriteForm(parameter)) {
    status = std::string(kTextNoWriteFormHead) + parameter.Name() + kTextNoWriteFormTail;
    if (dump) dump->AddLine(status);
    return NetProtocol::kRequestNoWriteForm;
  }
  if (encoded == kEncodeImpossible || encoded == kEncodeNoItem) {
    status = kTextBadValue;
    if (dump) dump->AddLine(status);
    return NetProtocol::kRequestBadValue;
  }
  if (encoded != kEncodeOk && dump) dump->AddLine(kTextStrangeEncoding);
  return NetProtocol::kRequestOk;
}

void DumpRequest(DumpSink& dump, std::span<const std::uint8_t> data) {
  dump.AddLine(text::Format(kDumpRequestSize, static_cast<int>(data.size())));
  DumpBytes(dump, kDumpSentByte, data);
}

}  // namespace

int NetProtocol::ExchangeParameter(bool read, model::Parameter& parameter, DumpSink* dump, std::string& status) {
  std::vector<std::uint8_t> data;
  if (!read) {
    const int refused = EncodeWrite(parameter, data, dump, status);
    if (refused != kRequestOk) return refused;
  }
  if (parameter.m_bHasIndex) AppendIndex(data, parameter.m_nLinearIndex);
  if (dump) DumpRequest(*dump, data);

  ReplyData reply{};
  std::uint8_t length = 0;
  int result = TransactWithDump(parameter.m_nAddressOffset, read, parameter.GetHashCode(), data, reply, length,
                                status, dump, ParameterEcho(parameter));
  // A graph node beyond the graph's node count is no error to show.
  if (IsGraphNode(parameter) && status.find(kNodeIndexFragment) != std::string::npos) status.clear();
  parameter.SetRawReply(std::span<const std::uint8_t>(reply.data(), length));
  if (result != kRequestOk) {
    const bool mayOpen = result == kRequestAccessDenied && !read && m_bMasterMode.load() && parameter.Owner() == 0 &&
                         FullAccess();
    return mayOpen ? RetryWithOpenedAccess(parameter, data, dump, status) : result;
  }
  if (parameter.ConvertFromData(std::span<const std::uint8_t>(reply.data(), length), parameter.m_bHasIndex) == 0) {
    status = kTextUndecodable;
    parameter.SetValue("");
    return kRequestUndecodable;
  }
  parameter.SetChangedByUser(false);
  const bool wanted = !App().m_bMenuNoAttributes.load();
  if (wanted && AttributesAtIndex(parameter.m_nAttrPeriod, parameter.m_nLinearIndex))
    return ExchangeAttributes(read, parameter, status);
  return kRequestOk;
}

int NetProtocol::ExchangeAttributes(bool read, model::Parameter& parameter, std::string& status) {
  std::uint8_t access = parameter.Access();
  std::uint8_t owner = parameter.Owner();
  const int result = RequestAttributes(read, parameter.GetHashCode(), parameter.m_bHasIndex, parameter.m_nLinearIndex,
                                       access, owner, status, parameter.m_nAddressOffset);
  parameter.SetAccess(access);
  parameter.SetOwner(owner);
  if (result != kRequestOk) return result;
  parameter.SetAccessChanged(false);
  parameter.SetOwnerChanged(false);
  return kRequestOk;
}

// The maker's master mode may open a user's parameter for one write: the access attribute is set to 1,
// the write repeated, and the old attribute set back whatever the write's outcome.
int NetProtocol::RetryWithOpenedAccess(model::Parameter& parameter, std::span<const std::uint8_t> data,
                                       DumpSink* dump, std::string& status) {
  status.clear();
  const std::uint8_t remembered = parameter.Access();
  std::uint8_t opened = 1;
  std::uint8_t owner = parameter.Owner();
  int result = kRequestAccessDenied;
  if (RequestAttributes(false, parameter.GetHashCode(), parameter.m_bHasIndex, parameter.m_nLinearIndex, opened, owner,
                        status, parameter.m_nAddressOffset) == kRequestOk) {
    ReplyData reply{};
    std::uint8_t length = 0;
    result = TransactWithDump(parameter.m_nAddressOffset, false, parameter.GetHashCode(), data, reply, length, status,
                              dump, ParameterEcho(parameter));
    parameter.SetRawReply(std::span<const std::uint8_t>(reply.data(), length));
    if (result == kRequestOk) parameter.SetChangedByUser(false);
  }
  parameter.SetAccess(remembered);
  ExchangeAttributes(false, parameter, status);
  return result;
}

// --- TransactWithDump, RequestAttributes ----------------------------------------------------------

int NetProtocol::TransactWithDump(int addressOffset, bool read, std::uint16_t hash, std::span<const std::uint8_t> data,
                                  ReplyData& replyData, std::uint8_t& replyLength, std::string& errorText,
                                  DumpSink* dump, std::size_t echoLength) {
  std::string failure;
  if (Transact(addressOffset, read, hash, data, replyData, replyLength, failure, echoLength) == 1) {
    if (dump) {
      DumpBytes(*dump, kDumpReceivedByte, std::span<const std::uint8_t>(replyData.data(), replyLength));
      dump->AddLine(text::Format(kDumpReplySize, static_cast<int>(replyLength)));
    }
    return kRequestOk;
  }
  // The one failure Transact gives no text for is an error reply without its code.
  errorText = failure.empty() ? kTextErrorWithoutCode : failure;
  return IsAccessRefusal(replyData, replyLength, errorText) ? kRequestAccessDenied : kRequestFailed;
}

int NetProtocol::RequestAttributes(bool read, std::uint16_t hash, bool hasIndex, int linearIndex, std::uint8_t& access,
                                   std::uint8_t& owner, std::string& statusText, int addressOffset) {
  if (!read && !FullAccess()) return kRequestOk;
  std::vector<std::uint8_t> data;
  if (!read) data.push_back(static_cast<std::uint8_t>((access & kAccessBit) | (owner == 0 ? kNotOwnerBit : 0)));
  if (hasIndex) {
    // The attribute command carries the index in one byte.
    data.push_back(0);
    data.push_back(static_cast<std::uint8_t>(linearIndex & 0xFF));
  }
  data.push_back(static_cast<std::uint8_t>(hash >> 8));
  data.push_back(static_cast<std::uint8_t>(hash & 0xFF));

  const bool master = m_bMasterMode.load();
  const std::uint16_t command = model::GetHashCode(master ? kMasterAttributes : kUserAttributes);
  ReplyData reply{};
  std::uint8_t length = 0;
  std::string failure;
  const std::size_t echo = (hasIndex ? kIndexBytes : 0) + kHashBytes;
  if (Transact(addressOffset, read, command, data, reply, length, failure, echo) != 1) {
    statusText = failure.empty() ? kTextErrorWithoutCode : failure;
    return kAttributesFailed;
  }
  if (length != (hasIndex ? 5 : 3)) {
    statusText = kTextAttributeSize;
    return kAttributesBadSize;
  }
  access = reply[0] & kAccessBit;
  if (master) owner = (reply[0] & kNotOwnerBit) == 0 ? 1 : 0;
  return kRequestOk;
}

// --- ApplyPortSettings, OpenPort --------------------------------------------------------------------

void NetProtocol::ApplyPortSettings() {
  SerialPortSettings s = m_SerialPort.Settings();
  if (m_ProgramSettings.FindParameter(kSettingPort)) s.portName = PortNameOf(m_ProgramSettings.GetValue(kSettingPort));
  ApplyNumber(m_ProgramSettings, kSettingBaud, s.baudRate);
  ApplyNumber(m_ProgramSettings, kSettingAddress, s.baseAddress);
  ApplyNumber(m_ProgramSettings, kSettingAddressLength, s.addressLength);
  ApplyNumber(m_ProgramSettings, kSettingDataBits, s.dataBits);
  ApplyNumber(m_ProgramSettings, kSettingStopBits, s.stopBits);
  ApplyParity(m_ProgramSettings, s.parityCode);
  // Not one of the network settings: how this computer's port switches a semi-automatic converter.
  const std::uint32_t rts = model::ReadRegistryDword(kSettingRtsControl, kRtsAuto);
  s.rtsControl = rts == kRtsKernel || rts == kRtsProgram ? rts : kRtsAuto;
  m_SerialPort.SetSettings(s);
  m_ProgramSettings.ClearChangeFlags();
  g_NetSettingsWritten.store(false);
}

int NetProtocol::OpenPort() {
  ApplyPortSettings();
  const std::uint32_t mode = App().m_dwModeFlags.load();
  if (mode & (model::kModeSilent | model::kModeNoDevice)) {
    if (m_SerialPort.IsOpen()) m_SerialPort.Close();
    return -1;
  }
  // Opening an open port sets it up anew without letting go of the device.
  const int opened = m_SerialPort.Open();
  if (opened == SerialPort::kOpenOk) {
    m_pExitBits->fetch_and(~model::kExitPortFailed);
    return opened;
  }
  m_pExitBits->fetch_or(model::kExitPortFailed);
  if ((App().m_dwJobFlags.load() & model::kJobCommandLine) == 0) {
    platform::PromptRequest request;
    request.caption = kCaptionPortOpen;
    request.text = PortOpenFailureText(m_SerialPort.Settings().portName);
    request.icon = platform::PromptIcon::Error;
    platform::ShowPrompt(request);
  }
  return opened;
}

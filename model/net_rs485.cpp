/*
 * Builds the RS-485 settings as named parameters, checks new values against each other, and ties
 * the program's own set to the settings store. CreateParameters loads the stored numbers into the
 * parameters and remembers them in m_Found; WriteBack, run by the destructor, skips a number that
 * is still the loaded one while the store holds it. SetValueForRun records a run-only value and
 * the one it hides, so that PersistentValue can hand the hidden one to WriteBack. SetValue drops
 * those records, which makes its value the lasting one.
 */
#include "model/net_rs485.h"

#include <array>

#include "model/converter_texts.h"
#include "model/parameter.h"
#include "model/registry_settings.h"
#include "platform/serial_ports.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace model {
namespace {

namespace text = platform::text;

constexpr const char* kDeviceTypeName = "Сетевые параметры прибора";
constexpr const char* kProgramTypeName = "Сетевые параметры программы";

struct Setting {
  const char* name;
  const char* description;
  const char* type;
};
constexpr std::array<Setting, 6> kSettings{{
    {"bPS", "Скорость обмена", "2400:4800:9600:14400:19200:28800:38400:57600:115200"},
    {"LEn", "Длина слова данных", "7:8"},
    {"PrtY", "Четность", "Отсутствует:Четность:Нечетность"},
    {"Sbit", "Кол-во стоп-бит", "1:2"},
    {"A.Len", "Длина адреса RS-485", "8:11"},
    {"Addr", "Собственный адрес прибора", "DEC_dot"},
}};

constexpr const char* kPortName = "Port";
constexpr const char* kPortDescription = "Порт компьютера";
constexpr const char* kPortSeparator = ":";
constexpr const char* kPortLine = "COM-порт: ";
constexpr const char* kLineBreak = "\r\n";

// The settings kept as numbers, with the parameter each one fills, in the order they are read.
struct StoredNumber {
  // Name in the settings store, and the key under which m_Found keeps the number read.
  const char* value;
  std::uint32_t fallback;
  const char* parameter;
};
constexpr std::array<StoredNumber, 5> kStoredNumbers{{
    {"address", 16, "Addr"},
    {"address_length", 8, "A.Len"},
    {"baud_rate", 9600, "bPS"},
    {"byte_size", 8, "LEn"},
    {"stop_bits", 1, "Sbit"},
}};
// Written back in this order.
constexpr std::array<const char*, 5> kWriteBackOrder{"address", "baud_rate", "address_length", "byte_size",
                                                     "stop_bits"};

constexpr const char* kParityValue = "parity_scheme";
constexpr const char* kParityParameter = "PrtY";
constexpr std::uint32_t kParityFallback = 3;
constexpr std::array<std::pair<std::uint32_t, const char*>, 3> kParityCodes{{
    {1, "Четность"},
    {3, "Отсутствует"},
    {4, "Нечетность"},
}};
// Shown when the stored code is none of those in kParityCodes. It matches no parity word, so
// WriteBack leaves the store alone: a stored 2 stays 2 until another parity is set.
constexpr const char* kBadParity = "<неверное значние>";
constexpr const char* kPortValue = "port_number";
constexpr const char* kPortFormat = "COM%d";
constexpr std::uint32_t kPortFallback = 1;
constexpr std::string_view kComPrefix = "COM";

// The names the checks look at.
constexpr const char* kCheckParity = "prty";
constexpr const char* kCheckLength = "len";
constexpr const char* kCheckStopBits = "sbit";
constexpr const char* kNoParity = "Отсутствует";
constexpr const char* kEvenParity = "Четность";
constexpr const char* kOddParity = "Нечетность";
constexpr const char* kCheckAddr = "addr";
constexpr const char* kAddressLengthParameter = "A.Len";
constexpr const char* kLongAddress = "11";
constexpr const char* kCheckAddressLength = "a.len";
constexpr const char* kAddrParameter = "Addr";

std::string Key(std::string_view name) { return text::AsciiLower(name); }

// Maps a store name back to its parameter. PersistentValue takes a string_view, which must not be
// built from nullptr, so each name in kWriteBackOrder also has to stand in kStoredNumbers.
const char* ParameterForValue(std::string_view value) {
  for (const StoredNumber& n : kStoredNumbers)
    if (value == n.value) return n.parameter;
  return nullptr;
}

}  // namespace

// --- NetRS485 -------------------------------------------------------------------------------------

std::string NetRS485::GetTypeName() const { return kDeviceTypeName; }

void NetRS485::CreateParameters() {
  DeleteParameters();
  for (const Setting& s : kSettings) {
    auto* p = new Parameter(s.name);
    p->SetDescription(s.description);
    p->SetType(s.type);
    AddParameter(p);
  }
}

// Tests the combination as it would be after the change: the new value stands in for the named
// setting, the other two come from `settings`, so the check belongs before the value is stored.
// With length 7 and no parity held, 1 stop bit gives 1 + 7 + 0 + 1 = 9 bits including the start
// bit and is refused; 2 stop bits give 10 and pass.
bool CheckNetFrameFormat(const ObjectWithParameters& settings, std::string_view name, std::string_view newValue) {
  const bool isParity = text::EqualsNoCase(name, kCheckParity);
  const bool isLength = text::EqualsNoCase(name, kCheckLength);
  const bool isStopBits = text::EqualsNoCase(name, kCheckStopBits);
  if (!isParity && !isLength && !isStopBits) return true;
  const std::string length = isLength ? std::string(newValue) : settings.GetValue(kCheckLength);
  const std::string stopBits = isStopBits ? std::string(newValue) : settings.GetValue(kCheckStopBits);
  const std::string parity = isParity ? std::string(newValue) : settings.GetValue(kCheckParity);
  if (length == "7" && stopBits == "1" && text::EqualsNoCaseRu(parity, kNoParity)) return false;
  if (length == "8" && stopBits == "2" &&
      (text::EqualsNoCaseRu(parity, kEvenParity) || text::EqualsNoCaseRu(parity, kOddParity)))
    return false;
  return true;
}

// Either setting can be refused because of the other. With length "8", address 300 is refused;
// with address 300 held, any length but "11" is refused. Going to a long address therefore takes
// the length first, and going back takes the address first.
bool CheckNetAddress(const ObjectWithParameters& settings, std::string_view name, std::string_view newValue) {
  if (text::EqualsNoCase(name, kCheckAddr))
    return text::AtoI(newValue) < 256 || settings.GetValue(kAddressLengthParameter) == kLongAddress;
  if (text::EqualsNoCase(name, kCheckAddressLength))
    return newValue == kLongAddress || text::AtoI(settings.GetValue(kAddrParameter)) < 256;
  return true;
}

bool NetRS485::CheckFrameFormat(std::string_view name, std::string_view newValue) const {
  return CheckNetFrameFormat(*this, name, newValue);
}

bool NetRS485::CheckAddress(std::string_view name, std::string_view newValue) const {
  return CheckNetAddress(*this, name, newValue);
}

std::vector<std::string> AdoptDeviceNetworkSettings(const ObjectWithParameters& deviceBranch, NetRS485prg& program) {
  std::vector<std::string> notInDevice;
  for (const char* name : kAplySettingNames) {
    const Parameter* setting = deviceBranch.FindParameter(name);
    const std::string value = setting ? setting->Value() : deviceBranch.GetValue(name);
    // Tested before the status, so a setting without data is not reported in the result.
    if (value == texts::kNoData) continue;
    if (setting && (!setting->Status().empty() || setting->ChangedByUser())) {
      notInDevice.emplace_back(name);
      continue;
    }
    // NetRS485prg::SetValue also forgets a run-only value of this setting, so the adopted one is
    // what WriteBack stores.
    program.SetValue(name, value, true);
  }
  return notInDevice;
}

// --- NetRS485prg ----------------------------------------------------------------------------------

NetRS485prg::NetRS485prg(PortLister ports) : m_ListPorts(std::move(ports)) {
  // CreateParameters calls the lister unconditionally, and calling an empty std::function throws.
  if (!m_ListPorts) m_ListPorts = [] { return platform::ListSerialPorts(); };
}

// The parameters still exist here: the base destructor that deletes them runs after this body.
NetRS485prg::~NetRS485prg() { WriteBack(); }

std::string NetRS485prg::GetTypeName() const { return kProgramTypeName; }

void NetRS485prg::CreateParameters() {
  // Has to come first, because SetValue finds parameters by name and does nothing for one that is
  // not there yet.
  NetRS485::CreateParameters();
  m_Found.clear();
  for (const StoredNumber& n : kStoredNumbers) {
    const std::uint32_t number = ReadRegistryDword(n.value, n.fallback);
    m_Found[n.value] = number;
    NetRS485::SetValue(n.parameter, text::Format("%u", number), true);
  }
  const std::uint32_t parity = ReadRegistryDword(kParityValue, kParityFallback);
  m_Found[kParityValue] = parity;
  const char* parityText = kBadParity;
  for (const auto& [code, word] : kParityCodes)
    if (code == parity) parityText = word;
  NetRS485::SetValue(kParityParameter, parityText, true);

  auto* port = new Parameter(kPortName);
  port->SetDescription(kPortDescription);
  port->m_bEditableTable = true;
  std::string type;
  for (const std::string& name : m_ListPorts()) {
    if (!type.empty()) type += kPortSeparator;
    type += name;
  }
  port->SetType(type);
  AddParameter(port);
  const std::uint32_t portNumber = ReadRegistryDword(kPortValue, kPortFallback);
  m_Found[kPortValue] = portNumber;
  NetRS485::SetValue(kPortName, text::Format(kPortFormat, static_cast<int>(portNumber)), true);

  // The values above were set with the change flag on. Clearing the marks after "Port" too has its
  // value makes a freshly loaded set count as unchanged.
  ClearChangeFlags();
  for (Parameter* p : m_Parameters) p->m_nAttrPeriod = 0;
  m_RunValues.clear();
  m_KeptValues.clear();
}

std::string NetRS485prg::GetNetworkDescription() const {
  return std::string(kPortLine) + GetValue(kPortName) + kLineBreak +
         NetRS485::GetNetworkDescription();
}

int NetRS485prg::SetValue(std::string_view name, std::string_view value, bool setChangeFlag) {
  // Forgotten even when the new text equals the run's value: from here on it is the user's own and
  // gets stored.
  m_RunValues.erase(Key(name));
  m_KeptValues.erase(Key(name));
  return NetRS485::SetValue(name, value, setChangeFlag);
}

// Say bPS holds 9600. A run value of 19200 keeps 9600 aside; a second run value of 38400 finds
// 19200 still in place and leaves 9600 kept. Had the user set 57600 in between, 57600 would be
// kept instead.
int NetRS485prg::SetValueForRun(std::string_view name, std::string_view value, bool setChangeFlag) {
  if (!FindParameter(name)) return 0;
  const std::string key = Key(name);
  const std::string current = GetValue(name);
  // A value that is still the run's own hides the same value as before; any other is the user's.
  const auto run = m_RunValues.find(key);
  if (run == m_RunValues.end() || !text::EqualsNoCaseRu(current, run->second))
    m_KeptValues[key] = current;
  m_RunValues[key] = std::string(value);
  // The base version is needed: this class's SetValue would erase the two records just made.
  return NetRS485::SetValue(name, value, setChangeFlag);
}

std::string NetRS485prg::PersistentValue(std::string_view name) const {
  std::string current = GetValue(name);
  const std::string key = Key(name);
  const auto run = m_RunValues.find(key);
  // A parameter changed directly, without SetValue, leaves its run record behind; the comparison
  // notices that the text is no longer the run's and returns the current one.
  if (run == m_RunValues.end() || !text::EqualsNoCaseRu(current, run->second)) return current;
  const auto kept = m_KeptValues.find(key);
  return kept == m_KeptValues.end() ? current : kept->second;
}

void NetRS485prg::WriteBack() const {
  // Another program on the same settings may have stored its own value since this set was built;
  // writing back one this run did not change would take that back.
  auto store = [this](const char* value, std::uint32_t number) {
    const auto found = m_Found.find(value);
    // An untouched number is still written when the store has lost it.
    if (found != m_Found.end() && found->second == number &&
        platform::Settings::Instance().GetDword(platform::kProgramKey, value))
      return;
    WriteRegistryDword(value, number);
  };
  for (const char* value : kWriteBackOrder) {
    // Read as the port reads it (not octal), so that the next run opens the same line.
    const auto number = text::ScanDecimalOrHex(PersistentValue(ParameterForValue(value)));
    if (number) store(value, static_cast<std::uint32_t>(*number));
  }
  const std::string parity = PersistentValue(kParityParameter);
  for (const auto& [code, word] : kParityCodes) {
    if (text::EqualsNoCaseRu(parity, word)) {
      store(kParityValue, code);
      break;
    }
  }
  std::string port = PersistentValue(kPortName);
  // Removes each "COM", so "COM3" becomes "3" and 3 is stored. Text that then does not scan as a
  // decimal number stores nothing.
  for (std::size_t at; (at = port.find(kComPrefix)) != std::string::npos;) port.erase(at, kComPrefix.size());
  const auto portNumber = text::ScanDecimal(port);
  if (portNumber) store(kPortValue, static_cast<std::uint32_t>(*portNumber));
}

}  // namespace model

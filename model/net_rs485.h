#pragma once
// The RS-485 link settings as elements with parameters: NetRS485 is such a set (speed, word length,
// parity, stop bits, address length and address), NetRS485prg the program's own set for its COM port,
// loaded from the settings when it is built and written back when it goes away.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/invisible_element.h"

namespace model {

class NetRS485 : public InvisibleElement {
public:
  static constexpr RuntimeClass kRuntimeClass{"NetRS485", "InvisibleElement"};
  static constexpr int kImage = 4;

  const RuntimeClass& GetRuntimeClass() const override { return kRuntimeClass; }
  // The six settings in their order, in the reset state.
  void CreateParameters() override;
  std::string GetTypeName() const override;
  int GetImageIndex() const override { return kImage; }
  int GetSelectedImageIndex() const override { return kImage; }

  // false when `newValue` for the setting `name` makes a frame the converters cannot carry: 7 data
  // bits with 1 stop bit and no parity (9 bits), 8 data bits with 2 stop bits and a parity (12 bits).
  bool CheckFrameFormat(std::string_view name, std::string_view newValue) const;
  // false when the address does not fit the address length (8 bits unless the length is "11").
  bool CheckAddress(std::string_view name, std::string_view newValue) const;
};

// The checks of NetRS485 for any element holding the six settings (the device's network branch of a
// tree uses the same names): false when the new value makes a frame the converters cannot carry, or
// an address that does not fit the address length.
bool CheckNetFrameFormat(const ObjectWithParameters& settings, std::string_view name, std::string_view newValue);
bool CheckNetAddress(const ObjectWithParameters& settings, std::string_view name, std::string_view newValue);

// The six settings the "APLY" command switches the device to, in the order they are taken over.
inline constexpr const char* kAplySettingNames[] = {"bPS", "LEn", "PrtY", "Sbit", "A.Len", "Addr"};

class NetRS485prg;
// After "APLY": the program takes over the device's new settings from the device's network branch.
// A setting without a value ("Нет данных") keeps the program's own, and so does one the device does
// not hold: its last write failed or the device refused it (a status text), or it was changed and
// not written. Returns the names of the settings kept for that second reason.
std::vector<std::string> AdoptDeviceNetworkSettings(const ObjectWithParameters& deviceBranch, NetRS485prg& program);

class NetRS485prg : public NetRS485 {
public:
  static constexpr RuntimeClass kRuntimeClass{"NetRS485prg", "NetRS485"};
  static constexpr int kImage = 19;

  // The "COMn" names offered for "Port"; the computer's ports by default.
  using PortLister = std::function<std::vector<std::string>()>;

  explicit NetRS485prg(PortLister ports = {});
  // Writes the settings back (WriteBack).
  ~NetRS485prg() override;

  const RuntimeClass& GetRuntimeClass() const override { return kRuntimeClass; }
  // The six settings and "Port", with the values of the settings store.
  void CreateParameters() override;
  std::string GetTypeName() const override;
  int GetImageIndex() const override { return kImage; }
  int GetSelectedImageIndex() const override { return kImage; }
  // The port line, then the six lines of the device settings.
  std::string GetNetworkDescription() const override;

  // A value the user set: it is what the settings get back at the end of the run.
  int SetValue(std::string_view name, std::string_view value, bool setChangeFlag) override;
  // A value for this run only (the command line): used and shown like any value, but the settings
  // get back what was there before it, unless the user sets another value afterwards.
  int SetValueForRun(std::string_view name, std::string_view value, bool setChangeFlag);

  // Stores the settings under the program's key: each value that reads as one, the parity by its
  // word and the port by its COM number. A value still as this run found it is left to the store,
  // where another program may have changed it since, unless the store no longer holds it.
  void WriteBack() const;

private:
  // The value to store for a setting.
  std::string PersistentValue(std::string_view name) const;

  PortLister m_ListPorts;
  std::map<std::string, std::string> m_RunValues;   // by lower-case name: the value set for the run
  std::map<std::string, std::string> m_KeptValues;  // by lower-case name: the value it hides
  std::map<std::string, std::uint32_t> m_Found;     // by stored value name: the number the set was built with
};

}  // namespace model

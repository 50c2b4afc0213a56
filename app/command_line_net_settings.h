#pragma once
// The network settings given on the command line ("bps", "len", "prty", "sbit", "alen", "addr",
// "port"), copied into the program's port settings for this run, or, in "newnetparam" mode, into the
// device settings of the configuration being rewritten. Plain C++.

#include <functional>

class Device;

namespace model {
struct AppState;
class NetRS485prg;
class ObjectWithParameters;
}  // namespace model

namespace app {

// `deviceNetBranch` is the configuration's element of the device's own network settings (null while
// no structure is built); `reopenPort` reopens the COM port with the program's settings.
//  - "newnetparam": the six settings go into the device element as they were given, a setting that
//    was not given as "Нет данных", without the change flag; the program's settings stay.
//  - settings given (job flag 0x02): each given one goes into the program's settings for this run
//    (they are not stored back), with the change flag; in an "aply" job also into the device element.
//    A given port becomes "Port" ("COMn"). The port is reopened when a port or a setting was given.
void ApplyCommandLineNetSettings(const model::AppState& state, model::NetRS485prg& programSettings,
                                 model::ObjectWithParameters* deviceNetBranch,
                                 const std::function<void()>& reopenPort);

// The same on the document's device: its program settings, its network branch and its OpenPort.
void ApplyCommandLineNetSettings(const model::AppState& state, Device& device);

}  // namespace app

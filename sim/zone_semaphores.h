#pragma once
// The semaphores of the simulated device's actuator zones. A zone is taken by the signal converter
// one of whose ranges links it ("nPC" links in use, each naming a zone in "PCP.i"), and its semaphore
// "S.MD" says so ("Занят ПВС №n", else "Свободен"); the device sets it itself whenever a converter's
// links change.

#include <string_view>

namespace sim {

class DeviceStore;

// Whether a write of the parameter can change a zone's semaphore.
bool DecidesZoneSemaphores(std::string_view name);
// Sets "S.MD" of every zone from the converters' links. A store without zones is left alone.
void UpdateZoneSemaphores(DeviceStore& store);

}  // namespace sim

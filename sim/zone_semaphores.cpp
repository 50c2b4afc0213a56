#include "sim/zone_semaphores.h"

#include <optional>

#include "platform/text.h"
#include "sim/device_store.h"
#include "sim/value_codec.h"

namespace sim {
namespace {

constexpr int kConverters = 2;
constexpr int kRanges = 2;          // per converter: positive and negative zones
constexpr int kLinksPerRange = 2;
constexpr int kZones = 2;
constexpr unsigned kSemaphoreFree = 2;  // "S.MD" items: taken by converter 1, by converter 2, free

std::optional<unsigned> Integer(const DeviceStore& store, std::string_view name, int index) {
  const auto value = store.Value(name, index);
  if (!value) return std::nullopt;
  return IntegerOf(*value);
}

// The converter (0 or 1) whose links in use name the zone (1 or 2); none when no converter's does.
std::optional<int> ConverterTaking(const DeviceStore& store, unsigned zone) {
  for (int c = 0; c < kConverters; ++c) {
    for (int r = 0; r < kRanges; ++r) {
      const unsigned used = Integer(store, "nPC", kRanges * c + r).value_or(0);
      for (int k = 0; k < kLinksPerRange && k < static_cast<int>(used); ++k) {
        // "PCP.i" items: none, then zone 1 and zone 2.
        if (Integer(store, "PCP.i", kRanges * kLinksPerRange * c + kLinksPerRange * r + k) == zone) return c;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool DecidesZoneSemaphores(std::string_view name) {
  return platform::text::EqualsNoCase(name, "nPC") || platform::text::EqualsNoCase(name, "PCP.i");
}

void UpdateZoneSemaphores(DeviceStore& store) {
  for (int z = 0; z < kZones; ++z) {
    if (!store.Value("S.MD", z)) continue;
    const std::optional<int> converter = ConverterTaking(store, static_cast<unsigned>(z + 1));
    const unsigned item = converter ? static_cast<unsigned>(*converter) : kSemaphoreFree;
    store.SetValue("S.MD", z, {static_cast<std::uint8_t>(item)});
  }
}

}  // namespace sim

/*
 * Reduces a log of received frames to an ordered list of labels for one graph, matching each write
 * by name hash and index and skipping the rest.
 */
#include "ui/support/graph_writes.h"

#include <cstdint>
#include <optional>
#include <span>

#include "sim/name_hash.h"
#include "sim/value_codec.h"

namespace ui::testing {
namespace {

constexpr int kNodesPerGraph = 10;

// The index a write carries after its value (the last two data bytes).
std::optional<int> IndexOf(const sim::Frame& f) {
  if (f.data.size() < 2) return std::nullopt;
  // High byte first: 0x00 0x0C gives 12.
  return f.data[f.data.size() - 2] << 8 | f.data[f.data.size() - 1];
}

}  // namespace

std::vector<std::string> GraphWrites(const std::vector<sim::Frame>& requests, int graph) {
  // Graph 2 starts at node 10 and so covers indices 10 to 19.
  const int first = kNodesPerGraph * (graph - 1);
  std::vector<std::string> writes;
  for (const sim::Frame& f : requests) {
    const std::optional<int> index = IndexOf(f);
    if (f.read || !index) continue;
    std::string what;
    if (f.hash == sim::NameHash("Node") && *index == first) {
      // The value is what precedes the two index bytes; a form that yields no integer shows as
      // "?".
      const auto count = sim::IntegerOf(std::span<const std::uint8_t>(f.data.data(), f.data.size() - 2));
      what = "Node=" + (count ? std::to_string(*count) : std::string("?"));
    } else if (f.hash == sim::NameHash("in.Gr") && *index == graph - 1) {
      what = "in.Gr";
    } else if (f.hash == sim::NameHash("Ch.At") && *index == graph - 1) {
      what = "Ch.At";
    } else if ((f.hash == sim::NameHash("absc") || f.hash == sim::NameHash("ordn")) && *index >= first &&
               *index < first + kNodesPerGraph) {
      what = "nodes";
    } else {
      continue;
    }
    // Just adjacent node writes collapse, so a "Node" between two runs leaves both visible.
    if (what == "nodes" && !writes.empty() && writes.back() == what) continue;
    writes.push_back(what);
  }
  return writes;
}

}  // namespace ui::testing

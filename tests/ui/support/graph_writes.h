#pragma once
// The writes of a set-point graph's parameters as the simulated device received them, in order, so
// that a test can see in which order a graph went to the device.

#include <string>
#include <vector>

#include "sim/frame_line.h"

namespace ui::testing {

// Graph n (1 or 2): "Node=<count>" for its node count, "in.Gr" and "Ch.At" for its input and change
// mark, and "nodes" for a run of writes of its "absc"/"ordn" nodes. Reads, attribute commands and
// the other graph's parameters are left out.
std::vector<std::string> GraphWrites(const std::vector<sim::Frame>& requests, int graph);

}  // namespace ui::testing

#pragma once
// Small parameter tables for the simulator's tests, written as rows of the demo table's text format
// with only the cells that matter given ("-" everywhere else).

#include "sim/parameter_table.h"

#include <map>
#include <string>
#include <vector>

namespace simtest {

using Cells = std::map<std::string, std::string>;

// One line of the table format: the name and the given cells, "-" for the rest.
std::string Row(const std::string& name, const Cells& cells = {});
// The header line followed by the rows.
std::string Table(const std::vector<std::string>& rows);
// Parsed records; the test fails (and the result is empty) when the table does not load.
std::vector<sim::TableRecord> Records(const std::vector<std::string>& rows);

// A device with the identity, the network settings and a few parameters of every kind.
std::vector<std::string> DemoRows();

}  // namespace simtest

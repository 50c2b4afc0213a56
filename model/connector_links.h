#pragma once
// The link a connector of a tree branch names. Nothing stores it: it follows from the current value
// of one parameter of the branch, turned into a number and put into the connector's link text, which
// then names the linked element.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/tree_sink.h"

namespace model {

class Connector;
class DescBranch;
class Parameter;

// The number a parameter's value stands for in a connector: the value read as a decimal integer for
// the type "DEC_dot", else the position (from 0, among the first 127 non-empty items of the type
// string) of the item equal to the value. Nothing when the value is no number or no item.
std::optional<std::int64_t> ConnectorNumber(const Parameter& parameter);

// The text the connector shows for the branch: "противоречия!", "Нет данных", the link text with the
// number text " №n" in place of each "#" (or appended without one), or empty for a value outside the
// range; blanks in place of "_".
std::string GetLinkText(const Connector& connector, const DescBranch& branch);

// Column 2 of the connector's item: the link text for the branch, "нет" for no data.
void ApplyConnectorText(const DescBranch& branch, TreeItem connectorItem, const Connector& connector, TreeSink& tree);

// Whether `name` contains `linkText` as a whole: a link text that ends in a digit must not be followed
// by another digit, so "Вход №1" is found in "Вход №1" but not in "Вход №10".
bool ContainsLinkText(std::string_view name, std::string_view linkText);

}  // namespace model

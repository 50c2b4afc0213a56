/*
 * Works out which element a connector points to from the current parameter values. ConnectorNumber
 * turns one value into a number, EvaluateConnectorValue agrees on one number across a branch and
 * its sub-branches, and GetLinkText turns that into text. The tree shows this text, and IsLinkedTo
 * searches for it in another element's name. The last functions gather the parameters that links
 * depend on and tell whether one of them lacks data.
 */
#include "model/connector_links.h"

#include <algorithm>

#include "model/connector.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/tree_texts.h"
#include "platform/text.h"

namespace model {
namespace {

namespace text = platform::text;

constexpr int kMaxConnectorItems = 127;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void AddOnce(std::vector<Parameter*>& list, Parameter* p) {
  if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. `what` must not be empty, as an empty pattern matches everywhere and the loop
// would not end.
void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// Null when the branch has no block or its block is not a SchemeBlock, so callers must test the
// result.
const SchemeBlock* BlockOf(const DescBranch& branch) { return dynamic_cast<const SchemeBlock*>(branch.Block()); }

}  // namespace

// Empty items are skipped without being counted: with the type "Off::On_hold" the value "On hold"
// gives 1, not 2.
std::optional<std::int64_t> ConnectorNumber(const Parameter& parameter) {
  const std::string value = parameter.Value();
  const std::string& type = parameter.Type();
  int position = 0;
  std::size_t start = 0;
  // After the last item `start` becomes size() + 1, which ends the loop; an empty type gives one
  // empty token and then no number.
  while (start <= type.size() && position < kMaxConnectorItems) {
    std::size_t colon = type.find(':', start);
    if (colon == std::string::npos) colon = type.size();
    std::string token = type.substr(start, colon - start);
    start = colon + 1;
    if (token.empty()) continue;
    // The decimal type counts only as the first non-empty item; further on the same word is an
    // ordinary item.
    if (position == 0 && text::EqualsNoCase(token, texts::kTypeDecDot)) {
      const auto number = text::ScanDecimal(value);
      if (!number) return std::nullopt;
      return static_cast<std::int64_t>(*number);
    }
    // Done after the test for the decimal type, whose name itself contains an underscore.
    std::replace(token.begin(), token.end(), '_', ' ');
    if (text::EqualsNoCaseRu(token, value)) return position;
    ++position;
  }
  return std::nullopt;
}

// Returns the one in-range value that all matching parameters agree on, lowest - 1 when there is
// none, or lowest - 2 when two differ. For the range 1 to 8, the values 3, 3 and 12 give 3 because
// 12 is ignored, no usable value gives 0, and 3 with 5 gives -1.
std::int64_t DescBranch::EvaluateConnectorValue(std::string_view parameterName, std::int32_t lowest,
                                                std::int32_t highest) const {
  // Widened to 64 bits before subtracting, so that a `lowest` near the 32-bit minimum does not
  // overflow.
  const std::int64_t noData = std::int64_t{lowest} - 1;
  const std::int64_t contradiction = std::int64_t{lowest} - 2;
  std::int64_t result = noData;
  // True when the value contradicts the one agreed so far.
  auto contradicts = [&](std::int64_t v) {
    if (v < lowest || v > highest || v == result) return false;
    if (result == noData) {
      result = v;
      return false;
    }
    return true;
  };
  for (const Parameter* p : m_Parameters) {
    if (!text::EqualsNoCase(p->Name(), parameterName) || p->Value() == texts::kNoData) continue;
    const auto v = ConnectorNumber(*p);
    if (v && contradicts(*v)) return contradiction;
  }
  // A sub-branch's own no-data and contradiction lie outside the range and are passed over.
  for (const auto& sub : m_SubBranches) {
    if (contradicts(sub->EvaluateConnectorValue(parameterName, lowest, highest))) return contradiction;
  }
  return result;
}

std::string GetLinkText(const Connector& connector, const DescBranch& branch) {
  const std::int64_t lowest = connector.m_nMinimum;
  const std::int64_t highest = connector.m_nMaximum;
  const std::int64_t d = branch.EvaluateConnectorValue(connector.m_strParameterName, connector.m_nMinimum,
                                                       connector.m_nMaximum);
  std::string result;
  if (d == lowest - 2) {
    result = tree_texts::kContradiction;
  } else if (d == lowest - 1) {
    result = texts::kNoData;
  } else if (d >= lowest && d <= highest) {
    // The shown number counts from 1 at the lower end of the range: with the range 0 to 7 a value
    // of 2 shows as 3, and with the range 5 to 9 a value of 5 shows as 1.
    const std::string number = std::string(tree_texts::kNumberPrefix) + std::to_string(d - lowest + 1);
    result = connector.m_strLinkText;
    if (result.find('#') != std::string::npos) ReplaceAll(result, "#", number);
    else result += number;
  }
  std::replace(result.begin(), result.end(), '_', ' ');
  return result;
}

void ApplyConnectorText(const DescBranch& branch, TreeItem connectorItem, const Connector& connector, TreeSink& tree) {
  const std::string link = GetLinkText(connector, branch);
  tree.SetItemText(connectorItem, 2, link == texts::kNoData ? std::string(tree_texts::kNoDataShort) : link);
}

void DescBranch::ApplyConnectorTexts(TreeSink& tree, TreeItem branchItem) {
  if (m_bConnectorTextsApplied) return;
  // The flag lets the items be inserted only once; a second call would otherwise add every
  // connector to the tree again.
  m_bConnectorTextsApplied = true;
  for (const auto& connector : m_Connectors) {
    TreeItem item = tree.InsertItemFast(TreeObject(connector.get()), connector->m_strText, kConnectorImage,
                                        kConnectorImage, false, false, branchItem, InsertAt::Last);
    if (item) ApplyConnectorText(*this, item, *connector, tree);
  }
}

bool ContainsLinkText(std::string_view name, std::string_view linkText) {
  if (linkText.empty()) return false;
  const bool endsInDigit = IsDigit(linkText.back());
  // A rejected match does not end the search: "№1" in "№10, №1" fails at the first place, where 0
  // follows, and succeeds at the second. Stepping by one also finds overlapping matches.
  for (std::size_t at = name.find(linkText); at != std::string_view::npos; at = name.find(linkText, at + 1)) {
    const std::size_t after = at + linkText.size();
    if (!endsInDigit || after == name.size() || !IsDigit(name[after])) return true;
  }
  return false;
}

bool DescBranch::IsLinkedTo(const InvisibleElement* other) const {
  if (!other || m_Connectors.empty()) return false;
  const std::string name = other->GetName();
  for (const auto& connector : m_Connectors) {
    const std::string link = GetLinkText(*connector, *this);
    if (!link.empty() && ContainsLinkText(name, link)) return true;
  }
  return false;
}

// The same test with the roles exchanged; an element that is not a DescBranch, or a null pointer,
// gives false.
bool DescBranch::IsLinkedFrom(const InvisibleElement* other) const {
  const auto* branch = dynamic_cast<const DescBranch*>(other);
  return branch && branch->IsLinkedTo(this);
}

// Appends to the caller's list, first the parameters named by connectors, then those flagged as
// scheme links, then those of the sub-branches and the block. AddOnce keeps a parameter that
// qualifies twice at its first position.
void DescBranch::CollectLinkedParameters(std::vector<Parameter*>& list) const {
  for (const auto& connector : m_Connectors) {
    for (Parameter* p : m_Parameters) {
      if (text::EqualsNoCase(p->Name(), connector->m_strParameterName)) AddOnce(list, p);
    }
  }
  for (Parameter* p : m_Parameters) {
    if (p->m_bSchemeLink) AddOnce(list, p);
  }
  for (const auto& sub : m_SubBranches) sub->CollectLinkedParameters(list);
  if (const SchemeBlock* block = BlockOf(*this)) block->CollectLinkedParameters(list);
}

bool DescBranch::HasMissingLinkedData() const {
  std::vector<Parameter*> linked;
  CollectLinkedParameters(linked);
  for (const Parameter* p : linked) {
    if (p->Value() == texts::kNoData) return true;
  }
  for (const auto& sub : m_SubBranches) {
    if (sub->HasMissingLinkedData()) return true;
  }
  const SchemeBlock* block = BlockOf(*this);
  return block && block->HasMissingLinkedData();
}

}  // namespace model

/*
 * Builds small branches by hand and binds them to a device's blocks. Every parameter is created
 * through Loose and every finished branch is handed to Keep, so the fixture owns them all while
 * branches, blocks and structure tables hold plain pointers. The builders also note the link and
 * count parameters they make, which is how the accessors find them later.
 */
#include "link/support/owner_fixture.h"

#include <stdexcept>

#include "model/connector.h"

namespace linktest {

namespace {

// The linear index that places a parameter of the code in `entry` (the tables' own division rules).
int LinearIndexFor(int code, int entry) {
  // Gives the first linear index belonging to an entry, the inverse of a division by the entry's
  // size: for code 107, entry 2 gives 240, and for code 109, entry 3 gives 30. Code 200 has a
  // single place, so its entry is ignored.
  switch (code) {
    case 100: return entry * 4;
    case 101:
    case 102:
    case 103:
    case 104:
    case 107: return entry * 120;
    case 109: return entry * 10;
    case 111:
    case 114: return entry * 8;
    case 200: return 0;
    default: return entry;
  }
}

std::string Numbered(std::string_view prefix, int n) { return std::string(prefix) + std::to_string(n); }

}  // namespace

model::Parameter& OwnerDevice::Loose(std::string_view name, std::string_view value, std::string_view type) {
  // The deque never moves its elements when it grows at the end, so the references and pointers
  // given out earlier stay valid.
  model::Parameter& p = parameters_.emplace_back(name);
  p.SetType(type);
  p.SetValue(value);
  return p;
}

// The index must be set before Place is called, which reads the parameter's position from it. A
// code or entry the structure does not have throws, so a mistaken test fails at once.
model::Parameter& OwnerDevice::Entry(int code, int entry, std::string_view value, std::string_view type) {
  model::Parameter& p = Loose("s" + std::to_string(code), value, type);
  p.m_bHasIndex = true;
  p.m_nLinearIndex = LinearIndexFor(code, entry);
  if (!device_->Structure().Place(code, p)) throw std::logic_error("no such structure entry");
  return p;
}

// Only the owning pointer moves into the vector; the branch stays at its address, so the reference
// survives later growth.
model::DescBranch& OwnerDevice::Keep(std::unique_ptr<model::DescBranch> branch) {
  return *branches_.emplace_back(std::move(branch));
}

model::DescBranch& OwnerDevice::Branch(std::string_view name, int number) {
  return Keep(std::make_unique<model::DescBranch>(name, 0, number, 0, 0));
}

// n counts from 1 and may be 1 or 2, as converters_ has two places. Converter(2) fills
// converters_[1] and binds block 1. Calling it again for the same n redirects the accessors and
// the block to the new branch.
model::DescBranch& OwnerDevice::Converter(int n) {
  auto converter = std::make_unique<model::DescBranch>(Numbered(kConverterName, n), 0, n, 12, 12);
  converter->AddSubBranch(std::make_unique<model::DescBranch>(Numbered("Уставка ПВС №", n), 0, n, 13, 13));
  ConverterParts& parts = converters_[n - 1];
  for (int r = 1; r <= 2; ++r) {
    auto range = std::make_unique<model::DescBranch>(Numbered("Диапазон №", r), 0, r, 3, 3);
    parts.count[r - 1] = &Loose("nPC", "0", kDecimal);
    range->AddParameter(parts.count[r - 1]);
    for (int k = 1; k <= 2; ++k) {
      const std::string name = "Ссылка №" + std::to_string(k) + " на зону ИМ";
      auto link = std::make_unique<model::DescBranch>(name, 0, k, 22, 22);
      parts.link[r - 1][k - 1] = &Loose("PCP.i", "Нет", kZoneLinkType);
      link->AddParameter(parts.link[r - 1][k - 1]);
      link->AddConnector(std::make_unique<model::Connector>("Зона ИМ", name, "Зона_исполнительного_механизма",
                                                            "PCP.i", 1, 2));
      range->AddSubBranch(std::move(link));
    }
    converter->AddSubBranch(std::move(range));
  }
  model::DescBranch& kept = Keep(std::move(converter));
  device_->m_Blocks.Converters()[static_cast<std::size_t>(n - 1)].SetElement(&kept);
  return kept;
}

// All the numbers count from 1. Converter must have been called for this converter first, since
// the pointers are null until then.
model::Parameter& OwnerDevice::ZoneCount(int converter, int range) {
  return *converters_[converter - 1].count[range - 1];
}

model::Parameter& OwnerDevice::ZoneLink(int converter, int range, int link) {
  return *converters_[converter - 1].link[range - 1][link - 1];
}

// The index counts from 0 and may be 0 or 1, while the branch number is one higher: Zone(0, "1")
// makes branch number 1 and binds block 0.
model::DescBranch& OwnerDevice::Zone(int index, std::string_view suffix) {
  auto zone = std::make_unique<model::DescBranch>(std::string(kZoneName) + std::string(suffix), 0, index + 1, 14, 14);
  for (int k = 1; k <= 2; ++k) {
    const std::string name = "Ссылка №" + std::to_string(k) + " на вых.элемент";
    auto link = std::make_unique<model::DescBranch>(name, 0, k, 22, 22);
    outputLinks_[index][k - 1] = &Loose("OP", "Не задействован", kOutputLinkType);
    link->AddParameter(outputLinks_[index][k - 1]);
    link->AddConnector(std::make_unique<model::Connector>(name, name, "Выходной_элемент", "OP", 1, 2));
    zone->AddSubBranch(std::move(link));
  }
  model::DescBranch& kept = Keep(std::move(zone));
  device_->m_Blocks.Zones()[static_cast<std::size_t>(index)].SetElement(&kept);
  return kept;
}

// The zone counts from 0 but the link from 1, so OutputLink(0, 2) reads outputLinks_[0][1]. Zone
// must have been called for that index first.
model::Parameter& OwnerDevice::OutputLink(int zone, int link) { return *outputLinks_[zone][link - 1]; }

model::DescBranch& OwnerDevice::OutputElement(int index, std::string_view name) {
  model::DescBranch& branch = Branch(name, index + 1);
  device_->m_Blocks.OutputElements()[static_cast<std::size_t>(index)].SetElement(&branch);
  return branch;
}

}  // namespace linktest

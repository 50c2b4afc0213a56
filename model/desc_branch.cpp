/*
 * Builds a branch and all below it from a flat run of tree records, and stores or loads its values
 * through an archive. One position is shared by the whole recursion: each call consumes its own
 * record and those of its children, so the caller goes on with the next sibling. References become
 * pointers into the device's parameter table, while sub-branches and connectors are owned. Scheme
 * block and device binding follow the children, so inner branches reach the device before the
 * branch around them.
 */
#include "model/desc_branch.h"

#include <algorithm>
#include <optional>

#include "model/class_registry.h"
#include "model/parameter.h"
#include "model/scheme_blocks.h"
#include "model/tree_build_target.h"
#include "model/tree_record.h"
#include "model/tree_texts.h"
#include "platform/archive.h"
#include "platform/text.h"

namespace model {
namespace {

// The table number counts from 1, row and slot count from 0.
struct SlotPlace {
  int table = 0;  // 1 to 5
  int row = 0;
  int slot = 0;
};

std::string UnderscoresToBlanks(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// Where a reference with slot-table kind `kind`, linear index `i` and slot `s` lands; nothing for a
// kind that places nothing or a row or slot outside its table.
std::optional<SlotPlace> SlotPlaceOf(int kind, std::int64_t i, std::int64_t s) {
  // Kind -2 splits even and odd indices into two runs of rows: index 4 gives row 2, index 5 gives
  // 1 * 120 + 2 = 122. Kind 4 puts two neighbouring indices into one row, so 6 and 7 both give row
  // 3.
  int table = 0;
  std::int64_t row = 0;
  switch (kind) {
    case 1: table = 1, row = i; break;
    case 2: table = 2, row = i; break;
    case -2: table = 2, row = (i % 2) * 120 + i / 2; break;
    case 3: table = 3, row = i; break;
    case 4: table = 4, row = i / 2; break;
    case 5: table = 5, row = i; break;
    default: return std::nullopt;
  }
  const SlotTableShape shape = kSlotTableShapes[static_cast<std::size_t>(table - 1)];
  if (row < 0 || row >= shape.rows) return std::nullopt;
  // Table 5 has one slot per row; its slot number runs on into the following rows.
  const bool inRow = table == 5 ? row + s >= 0 && row + s < shape.rows : s >= 0 && s < shape.slotsPerRow;
  if (!inRow) return std::nullopt;
  // For table 5 the pair is handed on as it came: row 3 with slot 2 is not turned into row 5.
  return SlotPlace{table, static_cast<int>(row), static_cast<int>(s)};
}

void PlaceInSlot(TreeBuildTarget& device, Parameter& parameter, std::int32_t slot) {
  const auto place = SlotPlaceOf(parameter.m_nSlotKind, parameter.m_nLinearIndex, slot);
  if (place) device.PlaceInSlot(place->table, place->row, place->slot, parameter);
}

// Steps over a branch record and all of its content without building anything, without recursion.
void SkipSubtree(const TreeRecordStream& records, std::size_t& position) {
  // Counts the records still owed, the branch itself being the first. A branch with 2 children
  // takes it from 1 to 0, then to 2; if the next record is a branch with 3 children, it goes to 1,
  // then to 4.
  std::int64_t pending = 1;
  while (pending > 0 && records.Has(position)) {
    const std::uint8_t kind = records.KindAt(position);
    const TreeRecord record = records.At(position++);
    --pending;
    if (kind != kTreeRecordBranch) continue;
    // More than the data still holds cannot be consumed, so the pending count never needs to exceed it.
    const auto left = static_cast<std::int64_t>(records.size() - position);
    pending = std::min(pending + record.Branch().ChildCount(), left);
  }
}

}  // namespace

DescBranch::DescBranch() { SetOwnsParameters(false); }

DescBranch::DescBranch(std::string_view name, std::int32_t first, std::int32_t number, std::int32_t image,
                       std::int32_t selectedImage)
    : VisibleElement(name), m_nFirst(first), m_nNumber(number), m_nImage(image), m_nSelectedImage(selectedImage) {
  SetOwnsParameters(false);
}

// Clearing by hand fixes the order: left to the members' own destruction, the connectors would go
// before the sub-branches.
DescBranch::~DescBranch() {
  m_SubBranches.clear();
  m_Connectors.clear();
}

// --- the archive layout ---------------------------------------------------------------------------

void DescBranch::Store(platform::ArchiveWriter& archive) const {
  archive.WriteString(GetName());
  archive.WriteU32(static_cast<std::uint32_t>(m_Parameters.size()));
  for (const Parameter* p : m_Parameters) p->Store(archive);
  archive.WriteI32(m_nFirst);
  archive.WriteI32(m_nNumber);
  // The number of sub-branches is not written, so Load has to take it from the tree in memory.
  for (const auto& sub : m_SubBranches) sub->Store(archive);
}

void DescBranch::Load(platform::ArchiveReader& archive) {
  archive.ReadString();
  archive.ReadU32();
  for (Parameter* p : m_Parameters) p->Load(archive);
  m_nFirst = archive.ReadI32();
  m_nNumber = archive.ReadI32();
  for (const auto& sub : m_SubBranches) sub->Load(archive);
}

// --- building from the records ------------------------------------------------------------------

void DescBranch::BuildFromTree(TreeBuildTarget& device, std::size_t& position,
                               std::span<const std::uint8_t> records) {
  const TreeRecordStream stream(records);
  BuildFromTree(device, position, stream, 0);
}

void DescBranch::BuildFromTree(TreeBuildTarget& device, std::size_t& position, const TreeRecordStream& records,
                               int depth) {
  if (!records.Has(position)) return;
  const TreeRecord record = records.At(position++);
  if (!record.IsBranch()) return;
  const TreeBranchRecord& own = record.Branch();
  // Must come before the loop, because the connectors made there are given GetName().
  TakeBranchRecord(own);

  const std::int64_t children = own.ChildCount();
  // Counts direct children only; a nested branch moves the position past its own descendants.
  for (std::int64_t n = 0; n < children && records.Has(position); ++n) {
    const std::uint8_t kind = records.KindAt(position);
    if (kind == kTreeRecordBranch) {
      // The top branch has depth 0, so the deepest one built has depth 63. A skipped branch still
      // counts as one child.
      if (depth + 1 >= kMaxTreeDepth) {
        SkipSubtree(records, position);
        continue;
      }
      auto sub = std::make_unique<DescBranch>("", 0, 0, 0, 0);
      sub->BuildFromTree(device, position, records, depth + 1);
      m_SubBranches.push_back(std::move(sub));
    } else if (kind == kTreeRecordConnector) {
      const TreeRecord c = records.At(position++);
      const TreeConnectorRecord& link = c.Connector();
      m_Connectors.push_back(std::make_unique<Connector>(link.text, GetName(), link.linkText, link.parameterName,
                                                         link.lowest, link.highest));
    } else {
      const TreeRecord r = records.At(position++);
      AddReference(device, r.Reference());
    }
  }
  TakeSchemePlace(device, own);
  Bind(device, own.elementKind);
}

// m_nFirst is not set from the record; it keeps its constructed value until Load.
void DescBranch::TakeBranchRecord(const TreeBranchRecord& record) {
  SetName(record.name);
  m_nNumber = record.number;
  m_nImage = record.image;
  m_nSelectedImage = record.selectedImage;
  SetOwnsParameters(false);
}

// The edit flag is written to the shared table parameter, so if two references name the same one,
// the later decides. A refused index or name changes neither the branch nor the slot tables.
void DescBranch::AddReference(TreeBuildTarget& device, const TreeParameterReference& reference) {
  if (reference.index < 0 || reference.index >= device.TableSize()) return;
  Parameter* p = device.TableParameter(reference.index);
  if (!p || platform::text::EqualsNoCase(p->Name(), tree_texts::kSkippedName)) return;
  p->SetCaption(reference.caption);
  p->m_bEditableTree = !reference.readOnly;
  AddParameter(p);
  PlaceInSlot(device, *p, reference.slot);
}

void DescBranch::TakeSchemePlace(TreeBuildTarget& device, const TreeBranchRecord& record) {
  if (record.HasSchemeRect()) {
    m_Rect = {record.x, record.y, record.width, record.height};
    m_strLabel = UnderscoresToBlanks(record.label);
  }
  // Only both coordinates at 0 mean "no place": x = 0 with y = 40 still gets a block.
  if (m_Rect.x == 0 && m_Rect.y == 0) return;
  device.Blocks().AddBaseBlock(*this, m_Rect.x, m_Rect.y, m_Rect.width, m_Rect.height);
}

void DescBranch::Bind(TreeBuildTarget& device, int elementKind) {
  if (elementKind == kElementKindNetwork) {
    device.SetNetBranch(this);
  } else if (elementKind == kElementKindInitTree) {
    device.SetInitTree(this);
  } else {
    // Another code, or every block of the kind taken already: the branch stays unbound.
    device.Blocks().BindFree(elementKind, *this);
  }
}

// --- the class registry ---------------------------------------------------------------------------

void RegisterDescBranchClass() {
  // Kept in a variable because it may have to be offered twice, before and after the model classes
  // are registered.
  ClassFactory factory = [] { return CreatedObject(std::unique_ptr<ObjectWithParameters>(new DescBranch())); };
  ClassRegistry& registry = ClassRegistry::Instance();
  if (registry.SetFactory(DescBranch::kRuntimeClass.name, factory)) return;
  // Not registered yet: register all model classes first, so that the order stays theirs.
  RegisterModelClasses();
  registry.SetFactory(DescBranch::kRuntimeClass.name, factory);
}

}  // namespace model

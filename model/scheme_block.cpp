/*
 * Ties a scheme block to the element it shows and gives the base behaviour for moving, captions,
 * device reads and tree insertion. Blocks showing one element form a chain: the element refers to
 * the newest, m_pDisplaced leads to older ones and m_pDisplacedBy back to newer ones. SetElement
 * adds a block at the new end, Detach takes one out, and ElementDestroyed clears the chain. The
 * connection and linked-data methods give neutral answers that derived kinds can override.
 */
#include "model/scheme_block.h"

#include <algorithm>

#include "model/scheme_texts.h"
#include "platform/bridge.h"

namespace model {

SchemeBranch* AsSchemeBranch(VisibleElement* element) { return dynamic_cast<SchemeBranch*>(element); }

bool ReadThroughExchange::ReadFromDevice(VisibleElement& element) {
  element.ReadAll(device_);
  return true;
}

SchemeBlock::~SchemeBlock() { Detach(); }

SchemeBranch* SchemeBlock::Branch() const { return AsSchemeBranch(m_pElement); }

void SchemeBlock::SetElement(VisibleElement* element) {
  // A block displaced by a newer one does not stop here: it is detached and bound again as the
  // newest.
  if (element == m_pElement && (!element || element->Block() == this)) return;
  Detach();
  if (!element) return;
  m_pElement = element;
  // The block the element shows on now keeps it too; it is chained behind this one so that it hears
  // of the element's end.
  auto* previous = dynamic_cast<SchemeBlock*>(element->Block());
  if (previous && previous->m_pElement == element) {
    m_pDisplaced = previous;
    previous->m_pDisplacedBy = this;
  }
  element->SetBlock(this);
}

void SchemeBlock::Detach() {
  if (!m_pElement) return;
  // With A, B and C bound in that order, removing B links C to A and leaves the element on C;
  // removing C instead puts the element back on B.
  if (m_pDisplacedBy) {
    m_pDisplacedBy->m_pDisplaced = m_pDisplaced;
    if (m_pDisplaced) m_pDisplaced->m_pDisplacedBy = m_pDisplacedBy;
  } else {
    // The element falls back on the block it showed on before, which still refers to it.
    if (m_pElement->Block() == this) m_pElement->SetBlock(m_pDisplaced);
    if (m_pDisplaced) m_pDisplaced->m_pDisplacedBy = nullptr;
  }
  m_pElement = nullptr;
  m_pDisplaced = nullptr;
  m_pDisplacedBy = nullptr;
}

void SchemeBlock::ElementDestroyed() {
  // Walks from newer blocks to older ones, so the call has to start at the block the element
  // refers to; each link is read before it is cleared.
  SchemeBlock* block = this;
  while (block) {
    SchemeBlock* next = block->m_pDisplaced;
    block->m_pElement = nullptr;
    block->m_pDisplaced = nullptr;
    block->m_pDisplacedBy = nullptr;
    block = next;
  }
}

ElementRect SchemeBlock::GetRect() const { return {m_x, m_y, m_x + m_nWidth, m_y - m_nHeight}; }

std::string SchemeBlock::GetCaption() const {
  if (!m_pElement) return {};
  if (const SchemeBranch* branch = Branch()) {
    std::string label = branch->SchemeLabel();
    if (!label.empty()) return label;
  }
  return m_pElement->GetName();
}

SchemeOffset SchemeBlock::MoveBy(int dx, int dy) {
  if (!m_bMovable) return {};
  const int oldX = m_x;
  const int oldY = m_y;
  // The result is what the limits left of the move: from x 160 a dx of -30 ends at 150 and returns
  // -10.
  m_x = std::max(m_x + dx, kMinMoveX);
  m_y = std::min(m_y + dy, kMaxMoveY);
  return {m_x - oldX, m_y - oldY};
}

SchemeOffset SchemeBlock::KeepInColumn(SchemeOffset applied, int low, int high) {
  if (!m_bMovable) return applied;
  // The x before MoveBy: 200 moved by 100 and clamped to 260 gives an applied dx of 60. std::clamp
  // needs low <= high.
  const int before = m_x - applied.dx;
  m_x = std::clamp(m_x, low, high);
  applied.dx = m_x - before;
  return applied;
}

bool SchemeBlock::ReadFromDevice(ElementReadLauncher& launcher) {
  if (!Branch()) {
    platform::PromptRequest box;
    box.caption = scheme_texts::kOperationImpossible;
    box.text = scheme_texts::kBranchUndefined;
    box.icon = platform::PromptIcon::Error;
    platform::ShowPrompt(box);
    return false;
  }
  return launcher.ReadFromDevice(*m_pElement);
}

TreeItem SchemeBlock::AddToTree(TreeSink& tree, bool showLinearIndex, TreeItem parent) {
  SchemeBranch* branch = Branch();
  if (!branch) return nullptr;
  TreeItem item = branch->AddBranchToTree(tree, parent, -2, showLinearIndex);
  if (item && !parent) {
    if (auto* expander = dynamic_cast<TreeExpander*>(&tree)) expander->ExpandItem(item);
  }
  return item;
}

bool SchemeBlock::Connect(SchemeBlock* other, bool& changed) {
  changed = false;
  if (!other || !m_pElement || !other->m_pElement) return false;
  // The base CanConnectTo answers false, so the user is asked only in kinds that override it.
  if (!CanConnectTo(other)) return false;
  return m_pElement->ConfirmConnect(*other->m_pElement);
}

bool SchemeBlock::IsConnectedTo(SchemeBlock*) { return false; }
bool SchemeBlock::CanConnectTo(SchemeBlock*) { return false; }
void SchemeBlock::AppendMenuItems(std::vector<SchemeMenuItem>&) const {}
void SchemeBlock::CollectInto(SchemeBlockList& list) { list.push_front(this); }
bool SchemeBlock::HasMissingLinkedData() const { return false; }
void SchemeBlock::CollectLinkedParameters(std::vector<Parameter*>&) const {}

}  // namespace model

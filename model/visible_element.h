#pragma once
// An element with a block on the function-block scheme. The block refers back to the element; an
// element that goes away detaches itself from its block.

#include <string>

#include "model/invisible_element.h"

namespace model {

// What an element needs of its scheme block; the scheme's block class implements it.
class SchemeBlockLink {
public:
  // The caption the block shows on the scheme.
  virtual std::string BlockCaption() const = 0;
  // The element is going away: the block must forget it.
  virtual void ElementDestroyed() = 0;

protected:
  ~SchemeBlockLink() = default;
};

class VisibleElement : public InvisibleElement {
public:
  static constexpr RuntimeClass kRuntimeClass{"VisibleElement", "InvisibleElement"};

  VisibleElement() = default;
  explicit VisibleElement(std::string_view name) : InvisibleElement(name) {}
  ~VisibleElement() override;

  const RuntimeClass& GetRuntimeClass() const override { return kRuntimeClass; }
  std::string GetTypeName() const override;
  std::string GetCategory() const override;

  // --- added operations, in their order ---
  // Refuses with a message naming both blocks.
  virtual bool CanConnect(const VisibleElement& other);
  // Asks the user; true for Yes.
  virtual bool ConfirmConnect(const VisibleElement& other);

  SchemeBlockLink* Block() const { return m_pBlock; }
  void SetBlock(SchemeBlockLink* block) { m_pBlock = block; }

  // The block's caption, or the element's name without a block.
  std::string BlockCaptionOrName() const;

protected:
  SchemeBlockLink* m_pBlock = nullptr;
};

}  // namespace model

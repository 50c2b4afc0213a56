/*
 * Gives a scheme element its type and category texts, words the two connection prompts and tells
 * the block when the element goes away. The block pointer is not owned and may be null.
 */
#include "model/visible_element.h"

#include "platform/bridge.h"
#include "platform/text.h"

namespace model {
namespace {

constexpr const char* kTypeName = "Визуальный элемент";
constexpr const char* kCategory = "Относящиеся ко схеме";
constexpr const char* kCannotConnect = "Блок '%s' нельзя соединить/отсоединить \nс/от блока '%s'\n";
constexpr const char* kConfirmConnect = "Элемент '%s' соединить/отсоединить \nс/от элемента '%s'?";

}  // namespace

VisibleElement::~VisibleElement() {
  // Derived parts are already destroyed here, so a virtual call back into the element reaches no
  // override below this class.
  if (m_pBlock) m_pBlock->ElementDestroyed();
}

std::string VisibleElement::GetTypeName() const { return kTypeName; }
std::string VisibleElement::GetCategory() const { return kCategory; }

std::string VisibleElement::BlockCaptionOrName() const {
  return m_pBlock ? m_pBlock->BlockCaption() : GetName();
}

bool VisibleElement::CanConnect(const VisibleElement& other) {
  platform::PromptRequest box;  // an empty caption: the program's title
  box.text = platform::text::Format(kCannotConnect, BlockCaptionOrName().c_str(),
                                    other.BlockCaptionOrName().c_str());
  box.icon = platform::PromptIcon::Error;
  // The answer is ignored: the box only informs, and the result is false either way.
  platform::ShowPrompt(box);
  return false;
}

bool VisibleElement::ConfirmConnect(const VisibleElement& other) {
  platform::PromptRequest box;
  // Uses the elements' own names, even where a block has a caption.
  box.text = platform::text::Format(kConfirmConnect, GetName().c_str(), other.GetName().c_str());
  box.icon = platform::PromptIcon::Question;
  box.buttons = platform::PromptButtons::YesNo;
  // Any result other than Yes counts as a refusal.
  return platform::ShowPrompt(box) == platform::IDYES;
}

}  // namespace model

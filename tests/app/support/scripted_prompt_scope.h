#pragma once
// Installs a ScriptedPrompt for the life of the object, so that no real message box blocks a test,
// and puts the console prompt back afterwards.

#include <memory>

#include "platform/bridge.h"

namespace app::testing {

class ScriptedPromptScope {
public:
  ScriptedPromptScope() : prompt_(std::make_shared<platform::ScriptedPrompt>()) { platform::SetPrompt(prompt_); }
  ~ScriptedPromptScope() { platform::SetPrompt(nullptr); }
  ScriptedPromptScope(const ScriptedPromptScope&) = delete;
  ScriptedPromptScope& operator=(const ScriptedPromptScope&) = delete;

  platform::ScriptedPrompt& operator*() const { return *prompt_; }
  platform::ScriptedPrompt* operator->() const { return prompt_.get(); }

private:
  std::shared_ptr<platform::ScriptedPrompt> prompt_;
};

}  // namespace app::testing

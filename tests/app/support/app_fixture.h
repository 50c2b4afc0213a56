#pragma once
// An application object on fake frame and document, in a settings file and a runtime folder of the
// test's own, with scripted prompts. The current directory is put back afterwards (the application
// makes its program folder current).

#include <memory>
#include <string>
#include <vector>

#include "app/gvz880_app.h"
#include "app/support/app_fakes.h"
#include "app/support/scripted_prompt_scope.h"
#include "app/support/temp_settings.h"
#include "model/app_state.h"
#include "platform/settings.h"

namespace app::testing {

class AppFixture : public TempSettingsTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the application (program folder: the test's folder) and runs InitInstance.
  bool Init(const std::vector<std::string>& args);
  FakeFrame* Frame();
  FakeDocument* Doc();
  // Runs the work the job threads posted, and Qt's events, until `done` holds; false after two seconds.
  bool DrainUntil(const std::function<bool()>& done);
  // One turn of Qt's event loop: a close that was asked for happens there.
  void RunEventLoop();

  model::AppState& state_ = model::theAppState();
  Journal journal_;
  bool frame_without_document_ = false;
  std::unique_ptr<platform::Settings> settings_;
  std::unique_ptr<CGVZ880App> app_;
  ScriptedPromptScope prompt_;

private:
  std::string savedCwd_;
};

}  // namespace app::testing

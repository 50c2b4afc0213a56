/*
 * Runs a CGVZ880App on the fakes. SetUp provides the folder and settings that Init lends to the
 * application, and Init's factories tie each fake to journal_. Frame and Doc then reach the fakes
 * through the application, while DrainUntil and RunEventLoop let its queued work happen.
 */
#include "app/support/app_fixture.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>

namespace app::testing {

void AppFixture::SetUp() {
  TempSettingsTest::SetUp();
  savedCwd_ = std::filesystem::current_path().string();
  state_.Reset();
  settings_ = std::make_unique<platform::Settings>(settingsPath());
}

void AppFixture::TearDown() {
  // The application goes before the state is reset, so nothing of it is left to work on the
  // cleared state.
  app_.reset();
  state_.Reset();
  std::error_code ec;
  // Leaves the test's folder before the base class deletes it; with the error code a failure here
  // does not throw.
  std::filesystem::current_path(savedCwd_, ec);
  TempSettingsTest::TearDown();
}

bool AppFixture::Init(const std::vector<std::string>& args) {
  CGVZ880App::Options options;
  options.programDir = dir();
  options.callerDir = dir();
  options.settings = settings_.get();
  options.documentFactory = [this]() -> std::unique_ptr<CDocument> { return std::make_unique<FakeDocument>(journal_); };
  options.frameFactory = [this](const FrameContext& context) -> std::unique_ptr<IMainFrame> {
    auto frame = std::make_unique<FakeFrame>(context, journal_);
    frame->m_bNoDocument = frame_without_document_;
    return frame;
  };
  app_ = std::make_unique<CGVZ880App>(state_, std::move(options));
  return app_->InitInstance(args);
}

// The downcasts here and in Doc hold because Init's factories make exactly these types; before
// Init both return null.
FakeFrame* AppFixture::Frame() { return app_ ? static_cast<FakeFrame*>(app_->MainWindow()) : nullptr; }
FakeDocument* AppFixture::Doc() { return app_ ? static_cast<FakeDocument*>(app_->Document()) : nullptr; }

bool AppFixture::DrainUntil(const std::function<bool()>& done) {
  // The shutdown runs from Qt's event queue, the job threads' work from the bridge.
  return app_->Bridge().WaitWhileDraining(
      [&] {
        QCoreApplication::processEvents();
        return done();
      },
      std::chrono::seconds(60));
}

void AppFixture::RunEventLoop() { QCoreApplication::processEvents(); }

}  // namespace app::testing

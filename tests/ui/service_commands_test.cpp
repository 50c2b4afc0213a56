// The service commands of the menus open their dialogs from the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <typeindex>
#include <typeinfo>

#include "measurement/qt/export_dialog.h"
#include "support/frame_fixture.h"
#include "ui/block_properties_dialog.h"
#include "ui/calibrate_dialog.h"
#include "ui/graph_dialog.h"
#include "ui/regulation_dialog.h"
#include "ui/report_dialog.h"
#include "ui/single_point_dialog.h"
#include "ui/command_router.h"
#include "ui/service_commands.h"

namespace ui::testing {
namespace {

class ServiceCommandsTest : public FrameTest {
protected:
  // Routes the command through the frame and returns the type of the modal dialog it opened (closed
  // again at once), or void when none opened.
  std::type_index DialogOf(int commandId) {
    std::type_index shown = typeid(void);
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        shown = typeid(*modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
        else modal->close();
      }
    });
    closer.start();
    EXPECT_TRUE(frame->RouteCommand(commandId)) << commandId;
    closer.stop();
    return shown;
  }
};

TEST_F(ServiceCommandsTest, EachServiceCommandOpensItsDialog) {
  Open(2, app::kStandardDevice, false);
  struct Case {
    int command;
    std::type_index dialog;
  };
  const Case cases[] = {
      {cmd::kSingleParameter, typeid(CSinglePoint)},
      {cmd::kRegulation, typeid(CRegulDlg)},
      {cmd::kCalibrate, typeid(CCalibrate)},
      {cmd::kStructureReport, typeid(CReport)},
      {cmd::kProgramNetSettings, typeid(CBlockPropertieDialog)},
      {cmd::kExportProtocol, typeid(measurement::CExportOperDlg)},
      {cmd::kGraph1, typeid(CGrafDlg)},
      {cmd::kGraph2, typeid(CGrafDlg)},
  };
  for (const Case& c : cases) EXPECT_EQ(DialogOf(c.command), c.dialog) << c.command;
  Close();
}

// A desktop without any application that opens files: no launcher or browser can be found.
class NoDesktopLauncher {
public:
  NoDesktopLauncher() {
    for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      unsetenv(name);
    }
    setenv("PATH", "/nonexistent", 1);
  }
  ~NoDesktopLauncher() {
    unsetenv("PATH");
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ServiceCommandsTest, AParameterListTheDesktopCannotOpenIsToldWithItsPath) {
  Open(2, app::kStandardDevice, false);
  NoDesktopLauncher noLauncher;
  const std::string page = doc->m_strProgramDir + "parlist.html";
  std::filesystem::remove(page);
  EXPECT_TRUE(frame->RouteCommand(cmd::kExportHtml));
  EXPECT_TRUE(std::filesystem::exists(page));
  const auto asked = prompt->asked();
  ASSERT_EQ(asked.size(), 1u) << "the command would seem to have done nothing";
  EXPECT_NE(asked[0].text.find(page), std::string::npos) << asked[0].text;
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Warning);
  Close();
}

TEST_F(ServiceCommandsTest, UnknownCommandsAreLeftToOthers) {
  Open(2, app::kStandardDevice, false);
  EXPECT_FALSE(RunServiceCommand(99999, *doc, frame.get(), frame->Bridge(), [] { return nullptr; }));
  EXPECT_FALSE(IsServiceCommand(99999));
  EXPECT_TRUE(IsServiceCommand(cmd::kExportProtocol));
  Close();
}

}  // namespace
}  // namespace ui::testing

// The service commands of the menus open their dialogs from the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <typeindex>
#include <typeinfo>

#include "app/document_framework.h"
#include "measurement/qt/export_dialog.h"
#include "support/file_dialog_answer.h"
#include "support/frame_fixture.h"
#include "ui/block_properties_dialog.h"
#include "ui/calibrate_dialog.h"
#include "ui/graph_dialog.h"
#include "ui/regulation_dialog.h"
#include "ui/report_dialog.h"
#include "ui/single_point_dialog.h"
#include "ui/tree_list_view.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "ui/param_tree_ctrl.h"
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

// The single-parameter dialog's search shows the parameter in the parameter tree from whichever tab
// the dialog was opened: with an object table in front, the button did nothing at all.
TEST_F(ServiceCommandsTest, TheSinglePointSearchShowsTheParameterInTheTreeFromEveryTab) {
  Open(2, app::kStandardDevice, false);
  struct Case {
    int tab;
    const char* command;  // as the dialog's list spells it
    const char* name;
    int index;  // -1: none given
  };
  const Case cases[] = {
      {kTabTreesId, "IN-T", "in-t", 3},
      {kTabObject1Id, "IN-T", "in-t", 3},
      {kTabObject2Id, "ADDR", "Addr", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.command << " from tab " << c.tab);
    model::Parameter* wanted = nullptr;
    ASSERT_NE(doc->m_pMainTree, nullptr);
    wanted = doc->m_pMainTree->FindParameterRecursive(c.name, c.index, nullptr);
    ASSERT_NE(wanted, nullptr) << "the demo's main tree holds it";
    frame->TreeView()->Tree().SetCurrentItem(frame->TreeView()->RootItem());
    ASSERT_TRUE(frame->SelectTab(c.tab));
    bool searched = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<CSinglePoint*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (!searched) {
        dialog->m_cbCommand->setEditText(QString::fromUtf8(c.command));
        dialog->findChild<QCheckBox*>(QString::number(CSinglePoint::kIdHasIndex))->setChecked(c.index >= 0);
        dialog->findChild<QLineEdit*>(QString::number(CSinglePoint::kIdIndex))->setText(QString::number(std::max(c.index, 0)));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(CSinglePoint::kIdFindInTree)), Qt::LeftButton);
        searched = true;
      }
      dialog->done(QDialog::Rejected);
    });
    driver.start();
    EXPECT_TRUE(frame->RouteCommand(cmd::kSingleParameter));
    driver.stop();
    ASSERT_TRUE(searched);
    EXPECT_EQ(frame->ActiveTabId(), kTabTreesId);
    CParamTreeCtrl& tree = frame->TreeView()->Tree();
    const TreeListItem* shown = tree.GetItemData(tree.CurrentItem());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->m_pObject == model::TreeObject(wanted));
    EXPECT_TRUE(prompt->asked().empty());
  }
  Close();
}

// The regulation and calibration dialogs take device values into the configuration's own parameters
// (their reads, and the regulation's writes of an edited setting). Whichever button closes them, the
// tree behind them shows what the configuration now holds, not what it held before they opened.
TEST_F(ServiceCommandsTest, TheTreeShowsTheValuesAServiceDialogLeftInTheConfiguration) {
  Open();
  struct Case {
    int command;
    const char* name;
    // Drives the open dialog one step per call; true once it has closed it.
    std::function<bool(QWidget&)> step;
  };
  int stage = 0;
  const Case cases[] = {
      {cmd::kRegulation, "r.PrG",
       [&stage](QWidget& modal) {
         auto* dialog = dynamic_cast<CRegulDlg*>(&modal);
         if (!dialog) return false;
         CTableCtrl& table = dialog->Table();
         // The row's first poll has shown the device's program: then a program is chosen and written.
         if (stage == 0 && table.CellText(1, 2) == "Программа №1") {
           table.OnCellActivate(1, 2);
           CmyComboBox* list = table.ListEditor();
           if (!list) return false;
           list->setCurrentIndex(2);
           emit list->activated(2);
           stage = 1;
         }
         if (stage == 0) return false;
         dialog->reject();
         return true;
       }},
      {cmd::kCalibrate, "in-t",
       [](QWidget& modal) {
         auto* dialog = dynamic_cast<CCalibrate*>(&modal);
         if (!dialog) return false;
         // Choosing a type with sensors reads the input's type from the device, then the user gives up.
         auto* types = dialog->findChild<QComboBox*>(QString::number(CCalibrate::kIdTypeList));
         if (!types) return false;
         types->setCurrentIndex(1);
         emit types->activated(1);
         QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(CCalibrate::kIdCancel)), Qt::LeftButton);
         return true;
       }},
  };
  CGVZ880TreeListView& view = *frame->TreeView();
  CParamTreeCtrl& tree = view.Tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Parameter* p = Param(c.name, 0);
    ASSERT_NE(p, nullptr);
    model::DescBranch* branch = doc->m_pMainTree->FindBranchOf(p);
    ASSERT_NE(branch, nullptr);
    const model::TreeItem branchItem = view.FindItemForParameter(view.RootItem(), "", branch->GetSingleParameterOrSelf());
    ASSERT_NE(branchItem, nullptr);
    for (QTreeWidgetItem* q = tree.ItemFromHandle(branchItem); q; q = q->parent()) q->setExpanded(true);
    const model::TreeItem item = p->ItemIn(&tree);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(tree.GetItemColumnText(item, 2), "Нет данных");

    stage = 0;
    bool closed = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!closed && modal) closed = c.step(*modal);
    });
    driver.start();
    ASSERT_TRUE(frame->RouteCommand(c.command));
    driver.stop();
    ASSERT_TRUE(closed);
    ASSERT_NE(p->Value(), "Нет данных") << "the dialog took the device's value";
    EXPECT_EQ(tree.GetItemColumnText(item, 2), p->Value());
  }
  EXPECT_EQ(device->Value("r.PrG", 0), "2") << "the regulation dialog wrote the third program";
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

// The export pauses recording while it reads the day files, and polling goes on: what is polled
// meanwhile is written when the export is over, not lost.
TEST_F(ServiceCommandsTest, ValuesPolledDuringAProtocolExportAreRecordedAfterIt) {
  Open();
  model::Parameter* input = Param("r.CAL", 1);
  ASSERT_NE(input, nullptr);
  const std::string dayFile = StartRecording();
  ASSERT_TRUE(doc->m_bProtocolRecording);
  const std::time_t start = std::time(nullptr);
  const auto polledAt = [&](std::time_t moment) { DeliverPolledAt(*input, moment); };
  polledAt(start);
  ASSERT_EQ(DayRecords(dayFile).size(), 1u);

  bool started = false;
  std::size_t recordsDuringExport = 0;
  std::string opened;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<measurement::CExportOperDlg*>(QApplication::activeModalWidget());
    if (!dialog || started) return;
    started = true;
    dialog->SetResultOpener([&](const std::string& path) { opened = path; });
    dialog->findChild<QPushButton*>("1370")->click();
    ASSERT_TRUE(dialog->ExportRunning());
    // The export's end reaches this thread only after these values.
    polledAt(start + 1);
    polledAt(start + 2);
    recordsDuringExport = DayRecords(dayFile).size();
  });
  driver.start();
  EXPECT_TRUE(frame->RouteCommand(cmd::kExportProtocol));
  driver.stop();

  ASSERT_TRUE(started);
  EXPECT_EQ(recordsDuringExport, 1u) << "nothing is appended while the export reads";
  EXPECT_FALSE(opened.empty()) << "the workbook of the day";
  EXPECT_TRUE(doc->m_bProtocolRecording);
  std::vector<std::int64_t> times;
  for (const auto& record : DayRecords(dayFile)) times.push_back(record.time);
  EXPECT_EQ(times, (std::vector<std::int64_t>{start, start + 1, start + 2}));
  polledAt(start + 3);
  EXPECT_EQ(DayRecords(dayFile).size(), 4u);
  Close();
}

// The DBF commands of the menu go through their file dialogs: the export proposes a ".dbf" name and
// completes a name typed without it, the import takes the chosen table back into the configuration.
TEST_F(ServiceCommandsTest, TheDbfCommandsExportAndImportThroughTheirFileDialogs) {
  Open(2, app::kStandardDevice, false);
  model::Parameter* limit = Param("Hi.L", 2);
  ASSERT_NE(limit, nullptr);
  ASSERT_TRUE(limit->SetFromText("50.000"));

  // Answers the file dialog the command opens with `path`.
  const auto runWithFile = [this](int command, const std::string& path) {
    return AnswerFileDialog(path, [&] { EXPECT_TRUE(frame->RouteCommand(command)) << command; });
  };

  const std::string typed = home->dir() + "/config";
  const FileDialogSeen exported = runWithFile(cmd::kExportDbf, typed);
  ASSERT_TRUE(exported.shown);
  EXPECT_EQ(exported.mode, QFileDialog::AcceptSave);
  EXPECT_EQ(exported.suffix, "dbf");
  EXPECT_EQ(exported.filters, (QStringList{"Файлы DBase (*.dbf)", "Все файлы (*)"}));
  EXPECT_TRUE(exported.confirmsOverwrite);
  EXPECT_TRUE(exported.proposed.endsWith(".dbf")) << exported.proposed.toStdString();
  EXPECT_FALSE(exported.proposed.endsWith(".880.dbf")) << exported.proposed.toStdString();
  ASSERT_TRUE(std::filesystem::exists(typed + ".dbf"));
  EXPECT_FALSE(std::filesystem::exists(typed));

  ASSERT_TRUE(limit->SetFromText("70.000"));
  const FileDialogSeen imported = runWithFile(cmd::kImportDbf, typed + ".dbf");
  ASSERT_TRUE(imported.shown);
  EXPECT_EQ(imported.mode, QFileDialog::AcceptOpen);
  EXPECT_EQ(imported.suffix, "dbf");
  EXPECT_EQ(imported.filters, exported.filters);
  EXPECT_EQ(Param("Hi.L", 2)->Value(), "50.000");
  EXPECT_TRUE(prompt->asked().empty()) << prompt->asked().front().text;
  Close();
}

// The file dialogs start where the user last was, not in the program's own folder (the working
// directory, which an installed program's user cannot write): beside the configuration just saved,
// then in the folder the DBF export went to.
TEST_F(ServiceCommandsTest, FileDialogsStartInTheFolderOfTheLastFileSavedOrChosen) {
  Open(2, app::kStandardDevice, false);
  const std::filesystem::path configs = std::filesystem::path(home->dir()) / "configs";
  const std::filesystem::path exports = std::filesystem::path(home->dir()) / "exports";
  std::filesystem::create_directories(configs);
  std::filesystem::create_directories(exports);
  ASSERT_NE(std::filesystem::current_path(), configs);
  ASSERT_TRUE(host->DoSave((configs / "station.880").string()));

  const auto runWithFile = [this](int command, const std::string& path) {
    return AnswerFileDialog(path, [&] { EXPECT_TRUE(frame->RouteCommand(command)) << command; });
  };
  const FileDialogSeen exported = runWithFile(cmd::kExportDbf, (exports / "station.dbf").string());
  ASSERT_TRUE(exported.shown);
  EXPECT_EQ(exported.folder.toStdString(), configs.string()) << "the export is proposed beside the configuration";
  ASSERT_TRUE(std::filesystem::exists(exports / "station.dbf"));

  const FileDialogSeen imported = runWithFile(cmd::kImportDbf, std::string());
  ASSERT_TRUE(imported.shown);
  EXPECT_EQ(imported.folder.toStdString(), exports.string()) << "the import starts where the export went";

  app::QtFileDialogs dialogs;
  const FileDialogSeen opened = AnswerFileDialog(std::string(), [&] { EXPECT_FALSE(dialogs.AskOpenPath(nullptr)); });
  ASSERT_TRUE(opened.shown);
  EXPECT_EQ(opened.folder.toStdString(), exports.string());
  const FileDialogSeen savedAs =
      AnswerFileDialog(std::string(), [&] { EXPECT_FALSE(dialogs.AskSavePath(nullptr, "Имя не задано")); });
  ASSERT_TRUE(savedAs.shown);
  EXPECT_EQ(savedAs.folder.toStdString(), exports.string());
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

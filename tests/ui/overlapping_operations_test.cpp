// One user operation started while another one runs: the program refuses the second one or runs it
// beside the first without mixing the two. With the program's own document host, main window and
// template, on the simulated device.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document_framework.h"
#include "app/gvz880_app_document.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "ui/main_frame.h"
#include "ui/object_table_grid.h"
#include "ui/object_table_view.h"
#include "ui/param_tree_ctrl.h"
#include "ui/tree_list_view.h"
#include "ui/support/frame_fixture.h"

namespace ui::testing {
namespace {

// The scripted answers, and work that the event loop does while a box is up (its timers fire).
class PromptWithEvents : public platform::ScriptedPrompt {
public:
  std::function<void(const platform::PromptRequest&)> whileShown;
  int Show(const platform::PromptRequest& request) override {
    if (whileShown) whileShown(request);
    return ScriptedPrompt::Show(request);
  }
};

class OverlappingOperationsTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    boxes = std::make_shared<PromptWithEvents>();
    prompt = boxes;
    platform::SetPrompt(boxes);
  }
  void TearDown() override {
    docTemplate.reset();
    FrameTest::TearDown();
  }

  // The program's template over its own document host and main window, the first document new, at
  // the full level of the standard device.
  app::CDocument* StartProgram() {
    model::theAppState().m_nAccessLevel = model::kAccessFull;
    docTemplate = std::make_unique<app::CSingleDocTemplate>(
        [] {
          model::AppState& state = model::theAppState();
          state.m_bRunWizard = false;
          std::unique_ptr<app::CDocument> made = app::MakeConfigurationDocumentHost({});
          app::CGVZ880Doc* configuration = app::ConfigurationDocument(made.get());
          if (configuration->m_nModification != app::kStandardDevice || !configuration->StructureBuilt()) {
            EXPECT_TRUE(configuration->SetModification(app::kStandardDevice));
            state.m_nAccessLevel = model::kAccessFull;
            if (configuration->StructureBuilt()) configuration->DestroyStructure();
            configuration->BuildStructure();
          }
          return made;
        },
        MainFrameFactory(), ProgramContext());
    app::CDocument* host = docTemplate->OpenDocumentFile(std::string());
    if (!host) return nullptr;
    programFrame = dynamic_cast<CMainFrame*>(docTemplate->GetFrame());
    if (programFrame) {
      programFrame->resize(1200, 800);
      programFrame->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(programFrame));
    }
    return host;
  }

  // The program started over the simulated device, its configuration saved as `path`; null (after a
  // failure) when it did not start or save.
  app::CDocument* StartProgramSavedAs(const std::string& path) {
    device = std::make_unique<SimulatedDevice>();
    app::CDocument* host = StartProgram();
    if (!host || !programFrame) {
      ADD_FAILURE() << "the program did not start";
      return nullptr;
    }
    if (!app::ConfigurationDocument(host)->OnSaveDocument(path)) {
      ADD_FAILURE() << "the configuration was not saved as " << path;
      return nullptr;
    }
    return host;
  }

  // The application's part of the window's context: the commands it carries (new, open, the recent
  // files) go to the template, as the program routes them.
  app::FrameContext ProgramContext() {
    app::FrameContext context;
    context.appCommand = [this](int id) { return docTemplate && docTemplate->OnCommand(id); };
    return context;
  }

  // The row of a parameter of the main tree in the window's tree, its branches expanded.
  model::TreeItem RowOf(app::CGVZ880Doc& configuration, model::Parameter& p) {
    CGVZ880TreeListView& view = *programFrame->TreeView();
    model::DescBranch* root = configuration.m_pMainTree.get();
    std::vector<model::DescBranch*> chain;
    if (!root || !FindChain(root, root->FindBranchOf(&p), chain)) return nullptr;
    for (model::DescBranch* b : chain) {
      const model::TreeItem item = view.FindItemForParameter(
          view.RootItem(), "", model::TreeObject(static_cast<model::ObjectWithParameters*>(b)));
      if (QTreeWidgetItem* q = view.Tree().ItemFromHandle(item)) q->setExpanded(true);
    }
    return p.ItemIn(&view.Tree());
  }
  static bool FindChain(model::DescBranch* from, const model::DescBranch* target, std::vector<model::DescBranch*>& chain) {
    if (!target) return false;
    chain.push_back(from);
    if (from == target) return true;
    for (const auto& sub : from->SubBranches())
      if (FindChain(sub.get(), target, chain)) return true;
    chain.pop_back();
    return false;
  }
  // Opens the editor of the row's value cell as a double click in it does and types the text.
  CTreeListEdit* TypeIntoValueCell(model::TreeItem item, const QString& text) {
    CParamTreeCtrl& tree = programFrame->TreeView()->Tree();
    tree.scrollToItem(tree.ItemFromHandle(item));
    const QRect row = tree.visualItemRect(tree.ItemFromHandle(item));
    const int x = tree.GetColumnWidth(0) + tree.GetColumnWidth(1) + tree.GetColumnWidth(2) / 2 -
                  tree.horizontalScrollBar()->value();
    tree.SetCurrentItem(item);
    tree.EditItem(x, row.center().y());
    CTreeListEdit* edit = tree.TextEditor();
    if (!edit) return nullptr;
    edit->selectAll();
    QTest::keyClicks(edit, text);
    return edit;
  }

  // Opens the edit box of a cell of object 1's table, its tab shown, as a double click does, and types
  // the text; the cell is the first program step of the column named `name`.
  QLineEdit* TypeIntoTableCell(const std::string& name, const QString& text) {
    if (!programFrame->SelectTab(kTabObject1Id)) return nullptr;
    QApplication::processEvents();
    CGVZ880TableView& view = *programFrame->TableView(0);
    const ObjectTableModel& cells = view.Grid().Model();
    int column = -1;
    for (int c = 3; c < cells.ColumnCount() && column < 0; ++c)
      if (cells.Text(2, c).toStdString() == name) column = c;
    if (column < 0) return nullptr;
    QTableView* body = view.Grid().Body();
    const QModelIndex index = cells.index(3, column);
    body->setFocus();
    body->setCurrentIndex(index);
    body->edit(index);
    QApplication::processEvents();
    // Editors of earlier edits are hidden until they are deleted.
    for (auto* edit : body->findChildren<QLineEdit*>()) {
      if (!edit->isVisible()) continue;
      edit->setFocus();
      edit->selectAll();
      edit->insert(text);
      return edit;
    }
    return nullptr;
  }

  // Where the user types a parameter's value: the value cell of its row in the main tree, or the cell
  // of object 1's table in the column of its name.
  enum class Place { Tree, Table };
  // Opens the editor of the parameter's value there, its tab shown, and types the text; false when no
  // editor opened.
  bool TypeInto(Place place, app::CGVZ880Doc& configuration, const std::string& name, int index,
                const QString& text) {
    if (place == Place::Table) return TypeIntoTableCell(name, text) != nullptr;
    if (!programFrame->SelectTab(kTabTreesId)) return false;
    model::Parameter* p = configuration.m_Device.FindParameter(name, index);
    if (!p) return false;
    const model::TreeItem item = RowOf(configuration, *p);
    return item && TypeIntoValueCell(item, text) != nullptr;
  }

  std::shared_ptr<PromptWithEvents> boxes;
  std::unique_ptr<app::CSingleDocTemplate> docTemplate;
  CMainFrame* programFrame = nullptr;
};

// Automatic reading goes on while a box of the open is up (its timer fires in the box's own event
// loop) and marks the document changed with each value it reads. A file that does not open leaves
// the configuration as it was; taken for one that the open had half overwritten, it was replaced by a
// new document, and the changes the user kept were gone.
TEST_F(OverlappingOperationsTest, AutomaticReadingWhileAFileFailsToOpenLeavesTheConfigurationAsItWas) {
  device = std::make_unique<SimulatedDevice>();
  const std::string saved = home->dir() + "/saved.880";
  const std::string cut = home->dir() + "/cut.880";
  {
    std::unique_ptr<app::CGVZ880Doc> made = MakeDoc(model::kAccessFull);
    ASSERT_TRUE(made->OnSaveDocument(saved));
  }
  const std::vector<std::uint8_t> bytes = platform::ReadWholeFile(saved);
  {
    std::ofstream out(cut, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() * 2 / 3));
  }

  app::CDocument* host = StartProgram();
  ASSERT_NE(host, nullptr);
  ASSERT_NE(programFrame, nullptr);
  app::CGVZ880Doc* configuration = app::ConfigurationDocument(host);
  ASSERT_NE(configuration, nullptr);
  model::Parameter* limit = configuration->m_Device.FindParameter("Hi.L", 2);
  ASSERT_NE(limit, nullptr);
  ASSERT_TRUE(limit->SetFromText("100"));
  host->SetModifiedFlag(true);
  const std::string title = host->GetTitle();

  model::theAppState().m_bAutoRead = true;
  int ticksInBoxes = 0;
  boxes->whileShown = [&](const platform::PromptRequest& request) {
    if (request.buttons != platform::PromptButtons::Ok) return;
    for (int i = 0; i < 3; ++i, ++ticksInBoxes) programFrame->OnTimer(kAutoReadTimerId);
  };
  boxes->QueueAnswer(platform::IDNO);  // the changes are given up for the file to open
  EXPECT_EQ(docTemplate->OpenDocumentFile(cut), nullptr);
  boxes->whileShown = nullptr;
  ASSERT_GT(ticksInBoxes, 0) << "the refusal showed no box";

  EXPECT_EQ(limit->Value(), "100.000") << "the configuration was replaced by a new one";
  EXPECT_EQ(host->GetTitle(), title);
  EXPECT_TRUE(host->IsModified()) << "the changes kept would go without the save question";

  // Outside the open the timer reads the values still missing, one a tick.
  const auto valuesRead = [configuration] {
    int count = 0;
    for (const model::Parameter& p : configuration->m_Device.Parameters())
      if (p.Value() != model::texts::kNoData) ++count;
    return count;
  };
  const int before = valuesRead();
  EXPECT_TRUE(WaitFor([&] {
    programFrame->OnTimer(kAutoReadTimerId);
    return valuesRead() > before;
  })) << "automatic reading reads nothing here, so the open was not tested beside it";
}

// A value still being typed when the user starts a new document or opens a file (from the toolbar,
// whose buttons leave the focus where it is) ends before the configuration is replaced, in the tree as
// in an object table. It ended only when the tree was built again or the table filled again, after the
// save question, and went into the new configuration: a new document held a change the user had typed
// into the old one, and the device was written with it after the save question.
TEST_F(OverlappingOperationsTest, AValueBeingTypedWhenTheConfigurationIsReplacedEndsInTheOldOne) {
  const std::string saved = home->dir() + "/saved.880";
  app::CDocument* host = StartProgramSavedAs(saved);
  ASSERT_NE(host, nullptr);
  app::CGVZ880Doc* configuration = app::ConfigurationDocument(host);
  docTemplate->AddToRecentFileList(saved);
  model::theAppState().m_bMenuImmediateWrite = true;

  struct Where {
    const char* what;
    Place place;
    const char* name;
    int index;
    const char* typed;      // unless the device holds it already,
    const char* otherwise;  // then this
  };
  struct Command {
    const char* what;
    int command;
  };
  for (const Where& w : {Where{"the tree", Place::Tree, "F.tim", 3, "37", "38"},
                         Where{"a table", Place::Table, "n.PS", 0, "7", "8"}}) {
    for (const Command& c : {Command{"a new document", cmd::kFileNew}, Command{"a recent file", app::cmd::kFileMru1}}) {
      SCOPED_TRACE(std::string(w.what) + ", " + c.what);
      const QString typed = device->Value(w.name, w.index) == w.typed ? w.otherwise : w.typed;
      ASSERT_TRUE(TypeInto(w.place, *configuration, w.name, w.index, typed));
      host->SetModifiedFlag(false);
      configuration->SetModifiedFlag(false);

      // The value typed is a change of the configuration shown: the save question asks about it.
      const std::size_t asked = boxes->asked().size();
      boxes->QueueAnswer(platform::IDNO);
      ASSERT_TRUE(programFrame->RouteCommand(c.command));
      ASSERT_EQ(boxes->asked().size(), asked + 1) << "the save question was not asked";
      EXPECT_EQ(boxes->asked().back().buttons, platform::PromptButtons::YesNoCancel);
      EXPECT_EQ(device->Value(w.name, w.index), typed.toStdString()) << "the value typed was not written";
      // What the table left to the event loop runs first.
      if (w.place == Place::Table) QApplication::processEvents();
      // The configuration now is the new one or the file's, neither with the value typed.
      const model::Parameter* p = configuration->m_Device.FindParameter(w.name, w.index);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->Value(), model::texts::kNoData);
      EXPECT_FALSE(p->ChangedByUser());
      EXPECT_FALSE(host->IsModified() || configuration->IsModified());
      if (w.place == Place::Tree) {
        EXPECT_EQ(programFrame->TreeView()->Tree().TextEditor(), nullptr);
      }
    }
  }
}

// A value being typed in the tree or a table when the configuration is saved from the toolbar or the
// menu (which leave the focus in the editor) is in the file: the file was written without it, and the
// edit ended afterwards, marking the document just saved as changed.
TEST_F(OverlappingOperationsTest, AValueBeingTypedWhenTheConfigurationIsSavedIsInTheFile) {
  const std::string saved = home->dir() + "/saved.880";
  app::CDocument* host = StartProgramSavedAs(saved);
  ASSERT_NE(host, nullptr);
  app::CGVZ880Doc* configuration = app::ConfigurationDocument(host);
  host->SetPathName(saved, false);

  struct Case {
    const char* name;
    int index;
    Place place;
    const char* typed;
  };
  for (const Case& c : {Case{"F.tim", 3, Place::Tree, "37"}, Case{"n.PS", 0, Place::Table, "7"}}) {
    SCOPED_TRACE(c.name);
    model::Parameter* p = configuration->m_Device.FindParameter(c.name, c.index);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(TypeInto(c.place, *configuration, c.name, c.index, c.typed));
    ASSERT_TRUE(programFrame->RouteCommand(cmd::kFileSave));
    QApplication::processEvents();
    EXPECT_EQ(p->Value(), c.typed);
    EXPECT_FALSE(host->IsModified() || configuration->IsModified()) << "the file lacks the value typed";

    // What the file holds, opened again.
    ASSERT_NE(docTemplate->OpenDocumentFile(saved, false), nullptr);
    p = configuration->m_Device.FindParameter(c.name, c.index);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Value(), c.typed);
  }
}

// The File menu lists the recent files by their paths as they are: a "&" of a folder or file name is
// neither lost nor taken for the entry's key, which stays its number.
TEST_F(OverlappingOperationsTest, TheRecentFilesOfTheMenuShowTheirPathsAsTheyAre) {
  const std::string saved = home->dir() + "/R&D && 1.880";
  ASSERT_NE(StartProgramSavedAs(saved), nullptr);
  docTemplate->AddToRecentFileList(saved);
  QMenu* file = programFrame->menuBar()->actions().front()->menu();
  ASSERT_NE(file, nullptr);
  emit file->aboutToShow();
  std::vector<QString> shown;
  for (QAction* a : file->actions()) {
    if (!a->property("recentFile").isValid()) continue;
    // As the menu draws it: "&&" is one "&", a single "&" marks the key and is not drawn.
    QString text;
    QChar key;
    for (qsizetype i = 0; i < a->text().size(); ++i) {
      if (a->text()[i] == u'&' && i + 1 < a->text().size()) {
        ++i;
        if (a->text()[i] != u'&' && key.isNull()) key = a->text()[i];
      }
      text += a->text()[i];
    }
    shown.push_back(text);
    EXPECT_EQ(key, QChar(u'1')) << text.toStdString();
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().toStdString(), "1 " + saved);
}

}  // namespace
}  // namespace ui::testing

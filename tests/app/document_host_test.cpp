// The framework's document around the configuration document, as the program makes it: its modified
// flag and the configuration document's stay in step through the commands that ask the save question.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/dbf_exchange.h"
#include "app/gvz880_app_document.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/support/app_fakes.h"
#include "app/support/doc_fixture.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "platform/archive.h"
#include "sim/simulator.h"

namespace app::testing {
namespace {

class DocumentHostTest : public DocTest {
protected:
  // The host with the document built at `level` and `modification` (no wizard); the save question
  // and the new-file command wired as the program wires them.
  void MakeHost(int level, int modification) {
    ui.saveModified = [this] { return host->SaveModified(); };
    ui.sendNewFileCommand = [this] {
      ++newFileCommands;
      modifiedAtNewFile = host->IsModified();
    };
    model::theAppState().m_nAccessLevel = level;
    host = MakeConfigurationDocumentHost(ui);
    doc = ConfigurationDocument(host.get());
    ASSERT_NE(doc, nullptr);
    if (doc->m_nModification != modification || !doc->StructureBuilt()) {
      ASSERT_TRUE(doc->SetModification(modification));
      model::theAppState().m_nAccessLevel = level;
      doc->BuildStructure();
    }
  }

  // The framework's template over configuration documents, with frames that only keep a journal.
  // Each template is a run of its own, started with a file and so without the wizard (a file that
  // an earlier run loaded has left it on).
  std::unique_ptr<CSingleDocTemplate> MakeTemplate(testing::Journal& journal, testing::FakeFileDialogs& dialogs) {
    return std::make_unique<CSingleDocTemplate>(
        [this] {
          model::theAppState().m_bRunWizard = false;
          return MakeConfigurationDocumentHost(ui);
        },
        [&journal](const FrameContext& context) -> std::unique_ptr<IMainFrame> {
          return std::make_unique<testing::FakeFrame>(context, journal);
        },
        FrameContext{}, &dialogs, nullptr);
  }

  std::unique_ptr<CDocument> host;
  CGVZ880Doc* doc = nullptr;
  int newFileCommands = 0;
  bool modifiedAtNewFile = true;
};

TEST_F(DocumentHostTest, TheLevelSwitchAsksToSaveOnceAndTheNewDocumentDoesNotAskAgain) {
  MakeHost(model::kAccessMinimal, 0);
  host->SetModifiedFlag(true);  // as a read marks it
  (*prompt)->QueueAnswer(platform::IDYES);  // switch the level
  (*prompt)->QueueAnswer(platform::IDNO);   // and give the changes up
  EXPECT_FALSE(host->OnCommand(cmd::kNewLevel)) << "the frame's handler of the command follows";
  const auto asked = (*prompt)->asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, doc_texts::kNewLevelQuestion);
  EXPECT_EQ(newFileCommands, 1);
  EXPECT_FALSE(modifiedAtNewFile) << "the new-file command would ask to save the same changes again";
  EXPECT_TRUE(host->SaveModified());
  EXPECT_EQ((*prompt)->asked().size(), 2u);
}

TEST_F(DocumentHostTest, CancelInTheSaveQuestionKeepsTheChangesMarked) {
  MakeHost(model::kAccessMinimal, 0);
  host->SetModifiedFlag(true);
  (*prompt)->QueueAnswer(platform::IDYES);
  (*prompt)->QueueAnswer(platform::IDCANCEL);
  host->OnCommand(cmd::kNewLevel);
  EXPECT_EQ(newFileCommands, 0);
  EXPECT_TRUE(host->IsModified());
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocumentHostTest, AnImportedDbfTableIsAChangeTheSaveQuestionAsksAbout) {
  MakeHost(model::kAccessMinimal, 0);
  const std::string table = dir() + "/values.dbf";
  ASSERT_TRUE(ExportDbfFile(*doc, table));
  ASSERT_FALSE(host->IsModified());
  struct Case {
    const char* what;
    std::string path;
    bool modified;
  };
  for (const Case& c : {Case{"a table that cannot be read changes nothing", dir() + "/missing.dbf", false},
                        Case{"a table read in", table, true}}) {
    SCOPED_TRACE(c.what);
    const std::size_t boxes = (*prompt)->asked().size();
    ImportDbfFile(*doc, c.path);
    if (c.modified) (*prompt)->QueueAnswer(platform::IDCANCEL);
    EXPECT_EQ(host->SaveModified(), !c.modified);
    const auto asked = (*prompt)->asked();
    // The failed import's own box, or the save question.
    ASSERT_EQ(asked.size(), boxes + 1);
    EXPECT_EQ(asked.back().buttons == platform::PromptButtons::YesNoCancel, c.modified) << asked.back().text;
  }
}

// A file that does not open leaves the configuration that was open as it was, also when it had
// changes the save question was told to give up: the open was refused, nothing replaced them.
TEST_F(DocumentHostTest, AFileThatDoesNotOpenLeavesTheChangedConfigurationAsItWas) {
  constexpr int kModification = 2;  // its files open at the level they were saved at
  const std::string open = dir() + "/open.880";
  const std::string full = dir() + "/full.880";
  {
    std::unique_ptr<CGVZ880Doc> made = MakeDoc(model::kAccessMinimal, kModification);
    model::Parameter* modification = made->m_Device.FindParameter("mod.v", -1);
    model::Parameter* limit = made->m_Device.FindParameter("Hi.L", 2);
    ASSERT_NE(modification, nullptr);
    ASSERT_NE(limit, nullptr);
    ASSERT_TRUE(modification->SetFromText("3"));
    ASSERT_TRUE(limit->SetFromText("100"));
    ASSERT_TRUE(made->OnSaveDocument(open));
    model::theAppState().m_nAccessLevel = model::kAccessFull;
    ASSERT_TRUE(made->OnSaveDocument(full));
    model::theAppState().m_nAccessLevel = model::kAccessMinimal;
  }
  const std::vector<std::uint8_t> bytes = platform::ReadWholeFile(open);
  const std::string cut = dir() + "/cut.880";
  WriteFile(cut, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 2 / 3)));
  const std::string table = dir() + "/values.dbf";

  struct Case {
    const char* what;
    std::string path;
  };
  for (const Case& c : {Case{"a file cut short", cut}, Case{"the full level's password not given", full}}) {
    SCOPED_TRACE(c.what);
    ui.askPassword = [](const std::function<bool(std::string_view)>&) { return false; };
    testing::Journal journal;
    testing::FakeFileDialogs dialogs;
    const std::unique_ptr<CSingleDocTemplate> made = MakeTemplate(journal, dialogs);
    CSingleDocTemplate& docTemplate = *made;
    CDocument* host = docTemplate.OpenDocumentFile(open);
    ASSERT_NE(host, nullptr);
    CGVZ880Doc* configuration = ConfigurationDocument(host);
    ASSERT_TRUE(ExportDbfFile(*configuration, table));
    ASSERT_TRUE(ImportDbfFile(*configuration, table));
    ASSERT_TRUE(configuration->IsModified());
    const int level = model::theAppState().m_nAccessLevel;

    (*prompt)->QueueAnswer(platform::IDNO);  // the changes are given up for the file to open
    EXPECT_EQ(docTemplate.OpenDocumentFile(c.path), nullptr);
    EXPECT_EQ(host->GetPathName(), open);
    (*prompt)->QueueAnswer(platform::IDCANCEL);
    EXPECT_FALSE(host->SaveModified()) << "the changes would go without a question";
    EXPECT_EQ(model::theAppState().m_nAccessLevel, level);
    const model::Parameter* limit = configuration->m_Device.FindParameter("Hi.L", 2);
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->Value(), "100.000") << "the configuration was replaced by a new one";
    EXPECT_EQ((*prompt)->unanswered(), 0u);
  }
}

// The recent-file list loses an entry that does not open, not one whose full-level password the user
// chose not to give: that file is as good as before and opens once the password is typed.
TEST_F(DocumentHostTest, ARecentFileWhosePasswordIsNotGivenStaysInTheList) {
  const std::string open = dir() + "/open.880";
  const std::string full = dir() + "/full.880";
  {
    std::unique_ptr<CGVZ880Doc> made = MakeDoc(model::kAccessMinimal, 0);
    ASSERT_TRUE(made->OnSaveDocument(full));  // modification 0: it opens at the full level
    model::Parameter* modification = made->m_Device.FindParameter("mod.v", -1);
    ASSERT_NE(modification, nullptr);
    ASSERT_TRUE(modification->SetFromText("3"));  // a modification's file opens at its own level
    ASSERT_TRUE(made->OnSaveDocument(open));
  }
  const std::vector<std::uint8_t> bytes = platform::ReadWholeFile(open);
  const std::string cut = dir() + "/cut.880";
  WriteFile(cut, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
  ui.askPassword = [](const std::function<bool(std::string_view)>&) { return false; };

  struct Case {
    const char* what;
    std::string path;
    bool stays;
  };
  for (const Case& c : {Case{"the full level's password not given", full, true}, Case{"a file cut short", cut, false}}) {
    SCOPED_TRACE(c.what);
    testing::Journal journal;
    testing::FakeFileDialogs dialogs;
    const std::unique_ptr<CSingleDocTemplate> made = MakeTemplate(journal, dialogs);
    CSingleDocTemplate& docTemplate = *made;
    ASSERT_NE(docTemplate.OpenDocumentFile(open), nullptr);
    docTemplate.AddToRecentFileList(c.path);
    ASSERT_EQ(docTemplate.RecentFiles().Files().front(), c.path);
    EXPECT_TRUE(docTemplate.OnCommand(cmd::kFileMru1));
    EXPECT_EQ(docTemplate.GetDocument()->GetPathName(), open);
    const std::vector<std::string>& files = docTemplate.RecentFiles().Files();
    EXPECT_EQ(std::find(files.begin(), files.end(), c.path) != files.end(), c.stays);
  }
}

// Initialising the device starts a new configuration: it no longer belongs to the file that was open,
// and a save must ask where to rather than put the emptied configuration over that file. Nor does the
// title (the window's) name that file any more, and the save does not offer its name.
TEST_F(DocumentHostTest, AfterInitialisingTheDeviceSaveAsksForANameInsteadOfOverwritingTheFile) {
  const std::string file = dir() + "/kept.880";
  {
    std::unique_ptr<CGVZ880Doc> made = MakeDoc(model::kAccessMinimal, 0);
    model::Parameter* limit = made->m_Device.FindParameter("Hi.L", 2);
    ASSERT_NE(limit, nullptr);
    ASSERT_TRUE(limit->SetFromText("100"));
    ASSERT_TRUE(made->OnSaveDocument(file));  // modification 0: it opens at the full level
  }
  const std::vector<std::uint8_t> saved = platform::ReadWholeFile(file);
  model::theAppState().m_dwModeFlags = 0;
  SimDevice device;
  device.device().SetTurnaround(std::chrono::microseconds(200));
  InlineExchangeHost exchange;
  ui.askPassword = [](const std::function<bool(std::string_view)>&) { return true; };
  testing::Journal journal;
  testing::FakeFileDialogs dialogs;
  const std::unique_ptr<CSingleDocTemplate> docTemplate = MakeTemplate(journal, dialogs);
  CDocument* opened = docTemplate->OpenDocumentFile(file);
  ASSERT_NE(opened, nullptr);
  CGVZ880Doc* configuration = ConfigurationDocument(opened);
  ASSERT_EQ(model::theAppState().m_nAccessLevel, model::kAccessFull);
  ASSERT_NE(configuration->m_Device.m_pInitTree, nullptr);

  // The title as the views show it (the tree's root item names the document).
  std::vector<std::string> titlesShown;
  opened->SetUpdateViewsHandler([&](const void*, long) { titlesShown.push_back(opened->GetTitle()); });
  (*prompt)->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(opened->OnCommand(cmd::kInitDevice));
  ASSERT_EQ(exchange.runs.size(), 1u);
  EXPECT_EQ(opened->GetPathName(), "");
  EXPECT_EQ(configuration->GetPathName(), "");
  EXPECT_EQ(opened->GetTitle(), doc_texts::kNoName);
  EXPECT_EQ(configuration->GetTitle(), doc_texts::kNoName);
  ASSERT_FALSE(titlesShown.empty());
  EXPECT_EQ(titlesShown.back(), doc_texts::kNoName);

  EXPECT_TRUE(opened->OnCommand(cmd::kFileSave));
  ASSERT_EQ(dialogs.m_Proposed.size(), 1u) << "the save went to the old file without asking";
  EXPECT_EQ(dialogs.m_Proposed.front(), doc_texts::kNoName);
  EXPECT_EQ(platform::ReadWholeFile(file), saved);
}

}  // namespace
}  // namespace app::testing

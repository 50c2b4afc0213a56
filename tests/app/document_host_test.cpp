// The framework's document around the configuration document, as the program makes it: its modified
// flag and the configuration document's stay in step through the commands that ask the save question.

#include <gtest/gtest.h>

#include "app/command_ids.h"
#include "app/dbf_exchange.h"
#include "app/gvz880_app_document.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/support/doc_fixture.h"
#include "model/app_state.h"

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

}  // namespace
}  // namespace app::testing

// The document framework: the template's order of creation, new and open with the save question,
// save and save-as, the title and the recent-file list in the settings.

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document_framework.h"
#include "app/support/app_fakes.h"
#include "app/support/scripted_prompt_scope.h"
#include "app/support/temp_settings.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "platform/settings.h"

namespace app {
namespace {

using testing::FakeDocument;
using testing::FakeDocumentFile;
using testing::FakeFileDialogs;
using testing::FakeFrame;
using testing::Journal;

// Gives each test a fresh template built on fakes, with its settings file in a temporary folder.
// Fake documents and frames write to one shared journal, which is how the tests check the order of
// creation and destruction across both.
class DocumentFrameworkTest : public testing::TempSettingsTest {
protected:
  void SetUp() override {
    TempSettingsTest::SetUp();
    settings_ = std::make_unique<platform::Settings>(settingsPath());
    // The factories capture this and read the flags when the template calls them, not here, so a
    // test can change a flag between two opens. The template also gets plain pointers to the
    // dialogs and the settings, which must outlive it.
    doc_template_ = std::make_unique<CSingleDocTemplate>(
        [this]() -> std::unique_ptr<CDocument> {
          auto doc = std::make_unique<FakeDocument>(journal_);
          // The document copies the flag once, as it is made. Changing refuse_new_ later does not
          // reach a document that already exists; a test then sets that document's own
          // m_bRefuseNew.
          doc->m_bRefuseNew = refuse_new_;
          return doc;
        },
        [this](const FrameContext& context) -> std::unique_ptr<IMainFrame> {
          if (no_frame_) return nullptr;
          return std::make_unique<FakeFrame>(context, journal_);
        },
        FrameContext{}, &dialogs_, settings_.get());
  }
  void TearDown() override {
    // Reset here so that the document and frame go while the journal and the prompt scope still
    // exist, and before the base class does its own teardown. Left to the destructor, prompt_
    // would go first, being declared last.
    doc_template_.reset();
    TempSettingsTest::TearDown();
  }

  // The cast holds because the fixture's factory makes nothing but FakeDocument. The result is
  // null while the template has no document, so a test dereferences it only after a successful
  // open.
  FakeDocument* Doc() { return static_cast<FakeDocument*>(doc_template_->GetDocument()); }
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = dir() + "/" + name;
    const auto bytes = FakeDocumentFile(content);
    testing::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  // Reads from the disk, not from the document, so a test can tell what was saved from what was
  // only edited in memory.
  std::string ContentOf(const std::string& path) {
    const auto bytes = platform::ReadWholeFile(path);
    platform::ArchiveReader reader(bytes);
    return reader.ReadString();
  }

  Journal journal_;
  bool refuse_new_ = false;
  bool no_frame_ = false;
  FakeFileDialogs dialogs_;
  std::unique_ptr<platform::Settings> settings_;
  std::unique_ptr<CSingleDocTemplate> doc_template_;
  // Answers are queued before the step that asks. The asked() list grows through the whole test,
  // so its size is a running total, not the count of the last step.
  testing::ScriptedPromptScope prompt_;
};

TEST_F(DocumentFrameworkTest, FirstNewDocumentIsMadeBeforeItsFrameAndTitledUntitled) {
  CDocument* doc = doc_template_->OpenDocumentFile("");
  ASSERT_NE(doc, nullptr);
  // The journal is compared whole, so an extra, missing or swapped step fails. The content is made
  // new before the initial update, when the frame already exists.
  EXPECT_EQ(journal_, (Journal{"document created", "frame created", "new", "initial update"}));
  EXPECT_EQ(doc->GetTitle(), kUntitled);
  EXPECT_TRUE(doc->GetPathName().empty());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetDocTemplate(), doc_template_.get());
}

TEST_F(DocumentFrameworkTest, RefusedFirstDocumentOrMissingFrameLeavesNothing) {
  refuse_new_ = true;
  EXPECT_EQ(doc_template_->OpenDocumentFile(""), nullptr);
  EXPECT_EQ(doc_template_->GetDocument(), nullptr);
  EXPECT_EQ(doc_template_->GetFrame(), nullptr);
  // Both failures return null from OpenDocumentFile; this flag tells a refusing document from a
  // frame that could not be made.
  EXPECT_FALSE(doc_template_->FrameCreationFailed());
  EXPECT_EQ(journal_.back(), "document destroyed");
  EXPECT_EQ(journal_[journal_.size() - 2], "frame destroyed");  // the frame goes first

  refuse_new_ = false;
  // The same template is used again after its failed open, so that failure must have left it able
  // to start with a new document.
  no_frame_ = true;
  EXPECT_EQ(doc_template_->OpenDocumentFile(""), nullptr);
  EXPECT_TRUE(doc_template_->FrameCreationFailed());
  EXPECT_EQ(doc_template_->GetDocument(), nullptr);
}

TEST_F(DocumentFrameworkTest, OpenReadsTheFileNamesTheDocumentAndListsIt) {
  const std::string path = File("a.880", "first");
  CDocument* doc = doc_template_->OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Doc()->m_strContent, "first");
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->GetTitle(), "a.880");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc_template_->RecentFiles().Files(), std::vector<std::string>{path});
}

TEST_F(DocumentFrameworkTest, DamagedOrMissingFirstFileFailsAndIsReported) {
  const std::string damaged = dir() + "/bad.880";
  // The literal is split because a hex escape takes every hex digit after it, and "ab" would
  // become part of the number. The length of 3 is given explicitly for the three bytes.
  testing::WriteFile(damaged, std::string("\x05" "ab", 3));  // a text cut short
  EXPECT_EQ(doc_template_->OpenDocumentFile(damaged), nullptr);
  // With no earlier document to fall back on, a failed read leaves the template empty, unlike a
  // failure while a document is open.
  EXPECT_EQ(doc_template_->GetDocument(), nullptr);
  EXPECT_TRUE(doc_template_->RecentFiles().Files().empty());
}

TEST_F(DocumentFrameworkTest, FailedOpenOfTheExistingDocumentKeepsItOrStartsOver) {
  ASSERT_NE(doc_template_->OpenDocumentFile(File("keep.880", "kept")), nullptr);
  // Keeps the opens below from raising the save question, for which no answer is queued.
  Doc()->SetModifiedFlag(false);

  // A file that cannot be read never touches the document.
  EXPECT_EQ(doc_template_->OpenDocumentFile(dir() + "/missing.880"), nullptr);
  EXPECT_EQ(Doc()->m_strContent, "kept");
  EXPECT_EQ(Doc()->GetTitle(), "keep.880");
  EXPECT_EQ(Doc()->m_Failures.size(), 1u);

  // A damaged file has already cleared it: it becomes a new, untitled document.
  const std::string damaged = dir() + "/damaged.880";
  testing::WriteFile(damaged, std::string("\x02" "ab" "zz", 5));
  EXPECT_EQ(doc_template_->OpenDocumentFile(damaged), nullptr);
  // Neither the old "kept" nor the "ab" at the head of the damaged file survives.
  EXPECT_EQ(Doc()->m_strContent, "");
  EXPECT_EQ(Doc()->GetTitle(), kUntitled);
  EXPECT_TRUE(Doc()->GetPathName().empty());
  EXPECT_EQ(Doc()->m_Failures.size(), 2u);
}

// The document refuses a new one (polling is on): it stays as it was, named as before, after the
// save question was answered with No.
TEST_F(DocumentFrameworkTest, RefusedNewDocumentKeepsTheOpenDocumentsNameAndContent) {
  const std::string path = File("kept.880", "kept");
  ASSERT_NE(doc_template_->OpenDocumentFile(path), nullptr);
  Doc()->m_strContent = "edited";
  Doc()->SetModifiedFlag();
  Doc()->m_bRefuseNew = true;
  prompt_->QueueAnswer(platform::IDNO);
  EXPECT_EQ(doc_template_->OpenDocumentFile(""), nullptr);
  EXPECT_EQ(prompt_->asked().size(), 1u);
  EXPECT_EQ(Doc()->GetTitle(), "kept.880");
  EXPECT_EQ(Doc()->GetPathName(), path);
  EXPECT_EQ(Doc()->m_strContent, "edited");
  // The document holds "edited" while the file still holds "kept": answering No wrote nothing, and
  // the refusal then discarded nothing.
  EXPECT_EQ(ContentOf(path), "kept");
}

TEST_F(DocumentFrameworkTest, SaveQuestionDecidesWhetherANewDocumentReplacesAModifiedOne) {
  const std::string path = File("q.880", "original");
  ASSERT_NE(doc_template_->OpenDocumentFile(path), nullptr);

  struct Case {
    int answer;
    bool replaced;
    std::string fileAfter;
  };
  for (const Case& c : {Case{platform::IDCANCEL, false, "original"}, Case{platform::IDNO, true, "original"}}) {
    ASSERT_NE(doc_template_->OpenDocumentFile(path), nullptr);  // the same path: kept as it is
    Doc()->m_strContent = "edited";
    Doc()->SetModifiedFlag();
    prompt_->QueueAnswer(c.answer);
    EXPECT_EQ(doc_template_->OpenDocumentFile("") != nullptr, c.replaced) << c.answer;
    // Neither Cancel nor No may write, so the file keeps "original" in both passes.
    EXPECT_EQ(ContentOf(path), c.fileAfter);
    if (c.replaced) {
      EXPECT_EQ(Doc()->GetTitle(), kUntitled);
      EXPECT_EQ(Doc()->m_strContent, "");
    } else {
      EXPECT_EQ(Doc()->m_strContent, "edited");
      EXPECT_TRUE(Doc()->IsModified());
    }
    // After Cancel the document is still modified; clearing the flag lets the next open run
    // without a question. After No the document is untitled, and the open reads the file back in
    // for the step that follows the loop.
    Doc()->SetModifiedFlag(false);
    ASSERT_NE(doc_template_->OpenDocumentFile(path), nullptr);
  }
  // One question for each pass, which also shows that opening the path again asked nothing.
  ASSERT_EQ(prompt_->asked().size(), 2u);
  EXPECT_EQ(prompt_->asked()[0].text, "Сохранить изменения в q.880?");
  EXPECT_EQ(prompt_->asked()[0].buttons, platform::PromptButtons::YesNoCancel);

  // Yes saves under the document's path first.
  Doc()->m_strContent = "saved";
  Doc()->SetModifiedFlag();
  prompt_->QueueAnswer(platform::IDYES);
  EXPECT_NE(doc_template_->OpenDocumentFile(""), nullptr);
  // The document is already a new one here, so the text can only have reached the file before the
  // replacement.
  EXPECT_EQ(ContentOf(path), "saved");
}

TEST_F(DocumentFrameworkTest, SaveAsAsksForANameAndACancelledOrFailedSaveKeepsTheDocumentModified) {
  ASSERT_NE(doc_template_->OpenDocumentFile(""), nullptr);
  Doc()->m_strContent = "text";
  Doc()->SetModifiedFlag();

  // Save of an untitled document asks; cancelling it saves nothing.
  EXPECT_FALSE(Doc()->DoFileSave());
  // No m_SaveAnswer has been set yet, which the fake dialog treats as a cancel, but it still
  // records the name it was offered.
  ASSERT_EQ(dialogs_.m_Proposed.size(), 1u);
  EXPECT_EQ(dialogs_.m_Proposed[0], kUntitled);
  EXPECT_TRUE(Doc()->IsModified());

  // A folder that does not exist: reported, nothing renamed, still modified.
  dialogs_.m_SaveAnswer = dir() + "/no/such/folder/x.880";
  // True means that the command was handled, not that the save worked; the failure shows in the
  // modified flag and in m_Failures.
  EXPECT_TRUE(Doc()->OnCommand(cmd::kFileSave));
  EXPECT_TRUE(Doc()->IsModified());
  EXPECT_EQ(Doc()->m_Failures.size(), 1u);
  EXPECT_TRUE(Doc()->GetPathName().empty());

  const std::string target = dir() + "/saved.880";
  dialogs_.m_SaveAnswer = target;
  EXPECT_TRUE(Doc()->OnCommand(cmd::kFileSaveAs));
  EXPECT_FALSE(Doc()->IsModified());
  EXPECT_EQ(Doc()->GetPathName(), target);
  EXPECT_EQ(Doc()->GetTitle(), "saved.880");
  EXPECT_EQ(ContentOf(target), "text");
  EXPECT_EQ(doc_template_->RecentFiles().Files().front(), target);
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir())) ++files;
  EXPECT_EQ(files, 1);  // the settings file is not written until the list is saved
}

TEST_F(DocumentFrameworkTest, RecentFileListKeepsFourMostRecentOnce) {
  RecentFileList list;
  for (const char* p : {"/a", "/b", "/c", "/d", "/b", "/e"}) list.Add(p);
  // After "/d" the list is d, c, b, a. The second "/b" moves up instead of being added twice,
  // giving b, d, c, a, and "/e" then pushes "/a" out.
  EXPECT_EQ(list.Files(), (std::vector<std::string>{"/e", "/b", "/d", "/c"}));
  // Positions count from zero, so this takes out "/b"; position 10 is past the end and changes
  // nothing.
  list.Remove(1);
  list.Remove(10);
  EXPECT_EQ(list.Files(), (std::vector<std::string>{"/e", "/d", "/c"}));
}

TEST_F(DocumentFrameworkTest, RecentFilesRoundTripThroughTheSettingsAndBadEntriesAreSkipped) {
  RecentFileList list;
  for (const char* p : {"/x/1.880", "/x/2.880", "/x/3.880"}) list.Add(p);
  ASSERT_TRUE(list.Save(*settings_));
  EXPECT_EQ(settings_->GetString(kRecentFileKey, "File1"), "/x/3.880");

  RecentFileList shorter;
  shorter.Add("/y.880");
  ASSERT_TRUE(shorter.Save(*settings_));
  // A shorter list must also delete the values left by a longer one, or old entries would come
  // back at the next load.
  EXPECT_FALSE(settings_->GetString(kRecentFileKey, "File2").has_value());

  // Three entries that loading must drop: a relative path, a repeat of File1 and a number where a
  // text belongs. Only File1 remains.
  settings_->SetString(kRecentFileKey, "File2", "relative.880");
  settings_->SetString(kRecentFileKey, "File3", "/y.880");
  settings_->SetDword(kRecentFileKey, "File4", 7);
  RecentFileList loaded;
  loaded.Load(*settings_);
  EXPECT_EQ(loaded.Files(), std::vector<std::string>{"/y.880"});
}

// Two programs on one settings file load the list at their start and store it at their end; the one
// that ends last must not drop what the other put on top or took off.
TEST_F(DocumentFrameworkTest, RecentFilesOfTwoProgramsEndingOneAfterTheOtherAreBothKept) {
  using Files = std::vector<std::string>;
  struct Case {
    const char* what;
    std::function<void(RecentFileList&)> first;  // the program that ends first
    std::function<void(RecentFileList&)> last;
    Files stored;
  } cases[] = {
      {"each opened a file of its own",
       [](RecentFileList& l) { l.Add("/f/first.880"); }, [](RecentFileList& l) { l.Add("/f/last.880"); },
       {"/f/last.880", "/f/first.880", "/x/1.880", "/x/2.880"}},
      {"one opened a file, the other nothing", [](RecentFileList& l) { l.Add("/f/first.880"); },
       [](RecentFileList&) {}, {"/f/first.880", "/x/1.880", "/x/2.880", "/x/3.880"}},
      {"the first took off an entry that no longer opened", [](RecentFileList& l) { l.Remove(1); },
       [](RecentFileList& l) { l.Add("/f/last.880"); }, {"/f/last.880", "/x/1.880", "/x/3.880"}},
      {"the last took off an entry the first opened again",
       [](RecentFileList& l) { l.Add("/x/3.880"); }, [](RecentFileList& l) { l.Remove(2); },
       {"/x/1.880", "/x/2.880"}},
      {"one list alone, with an entry moved up and one pushed out", [](RecentFileList&) {},
       [](RecentFileList& l) {
         // Starting from 1, 2, 3 this gives 2, 1, 3. The two new files then go on top, and the
         // limit of four drops "/x/3.880".
         l.Add("/x/2.880");
         l.Add("/f/a.880");
         l.Add("/f/b.880");
       },
       {"/f/b.880", "/f/a.880", "/x/2.880", "/x/1.880"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecentFileList before;
    for (const char* p : {"/x/3.880", "/x/2.880", "/x/1.880"}) before.Add(p);
    // This list was never loaded, so saving it replaces what the previous case stored and each
    // case starts from 1, 2, 3.
    ASSERT_TRUE(before.Save(*settings_));
    RecentFileList first;
    RecentFileList last;
    first.Load(*settings_);
    // Both load before either saves, so the last one's own memory knows nothing of the first one's
    // change; its Save has to combine its changes with what is stored by then.
    last.Load(*settings_);
    c.first(first);
    c.last(last);
    ASSERT_TRUE(first.Save(*settings_));
    // In the first case the store holds first, 1, 2, 3 by now. Putting "last" on top gives last,
    // first, 1, 2, and "/x/3.880" falls off. Where one program removes an entry that the other
    // opened again, the removal by the last to end wins.
    ASSERT_TRUE(last.Save(*settings_));
    RecentFileList next;
    next.Load(*settings_);
    EXPECT_EQ(next.Files(), c.stored);
  }
}

TEST_F(DocumentFrameworkTest, RecentEntryThatNoLongerOpensLeavesTheListButACancelledQuestionKeepsIt) {
  const std::string kept = File("k.880", "k");
  const std::string gone = dir() + "/gone.880";
  ASSERT_NE(doc_template_->OpenDocumentFile(kept), nullptr);
  doc_template_->AddToRecentFileList(gone);  // now: gone, kept

  Doc()->SetModifiedFlag();
  prompt_->QueueAnswer(platform::IDCANCEL);
  EXPECT_TRUE(doc_template_->OnCommand(cmd::kFileMru1));
  // Cancel stops the command before the file is tried, so the entry has not been shown to be bad
  // and stays.
  EXPECT_EQ(doc_template_->RecentFiles().Files().size(), 2u);

  // With nothing to save, the same command now gets as far as the missing file, and only that
  // failure removes the entry.
  Doc()->SetModifiedFlag(false);
  EXPECT_TRUE(doc_template_->OnCommand(cmd::kFileMru1));
  EXPECT_EQ(doc_template_->RecentFiles().Files(), std::vector<std::string>{kept});
  EXPECT_EQ(Doc()->GetPathName(), kept);
}

TEST_F(DocumentFrameworkTest, TitleChangesReachTheFrameAndViewsUpdateThroughTheHandler) {
  ASSERT_NE(doc_template_->OpenDocumentFile(""), nullptr);
  int titles = 0;
  std::vector<long> hints;
  // The handlers are set after the first open, so the counts below cover only the calls made from
  // here on.
  Doc()->SetTitleChangedHandler([&] { ++titles; });
  Doc()->SetUpdateViewsHandler([&](const void*, long hint) { hints.push_back(hint); });
  // The path need not exist, since only the name is set. The false keeps it out of the recent-file
  // list, and the title is taken from the last part of the path.
  Doc()->SetPathName("/some/where/file.880", false);
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(Doc()->GetTitle(), "file.880");
  EXPECT_TRUE(doc_template_->RecentFiles().Files().empty());
  Doc()->UpdateAllViews(nullptr, 7);
  EXPECT_EQ(hints, std::vector<long>{7});
}

}  // namespace
}  // namespace app

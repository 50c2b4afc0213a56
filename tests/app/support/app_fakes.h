/*
 * The frame and the document write their creation, destruction and main steps to one Journal that
 * the test owns, so a test can check the order of events across both objects. Other calls land in
 * vectors and flags of the fake itself. Public members set beforehand steer what the fakes answer.
 * The Journal must outlive them, because their destructors still write to it.
 */
#pragma once
// Stand-ins for the main frame, the configuration document and the file dialogs, which record what
// the application and the document framework ask of them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/document_framework.h"
#include "app/frame_interface.h"
#include "platform/archive.h"

namespace app::testing {

// Everything that happened, in order, across the fakes of one test.
using Journal = std::vector<std::string>;

class FakeFrame : public IMainFrame {
public:
  FakeFrame(const FrameContext& context, Journal& journal) : m_Context(context), m_Journal(journal) {
    m_Journal.push_back("frame created");
  }
  ~FakeFrame() override { m_Journal.push_back("frame destroyed"); }

  QWidget* Window() override { return nullptr; }
  // With m_bNoDocument set the frame denies having a document even when its context holds one.
  CDocument* GetActiveDocument() override { return m_bNoDocument ? nullptr : m_Context.document; }
  void InitialUpdateFrame(CDocument&) override { m_Journal.push_back("initial update"); }
  void ShowWindow(FrameShow how) override { m_Shows.push_back(how); }
  void MoveWindow(int x, int y, int w, int h) override { m_Moves.push_back({x, y, w, h}); }
  void UpdateWindow() override {}
  void PostCommand(int id) override { m_Posted.push_back(id); }
  void SendCommand(int id) override { m_Sent.push_back(id); }
  void SetFixedPlacement(bool fixed) override { m_bFixed = fixed; }
  bool FixedPlacement() const override { return m_bFixed; }
  void DragAcceptFiles(bool accept) override { m_bDrops = accept; }

  const FrameContext& Context() const { return m_Context; }

  FrameContext m_Context;
  Journal& m_Journal;
  bool m_bNoDocument = false;
  std::vector<FrameShow> m_Shows;
  std::vector<std::vector<int>> m_Moves;
  std::vector<int> m_Posted;
  std::vector<int> m_Sent;
  bool m_bFixed = false;
  bool m_bDrops = false;
};

// A document whose file is one string.
class FakeDocument : public CDocument {
public:
  explicit FakeDocument(Journal& journal) : m_Journal(journal) { m_Journal.push_back("document created"); }
  ~FakeDocument() override { m_Journal.push_back("document destroyed"); }

  bool OnNewDocument() override {
    m_Journal.push_back("new");
    // The entry comes first, so a refused "new" still shows in the journal, but the base class's
    // part is skipped.
    if (m_bRefuseNew) return false;
    return CDocument::OnNewDocument();
  }
  void DeleteContents() override { m_strContent.clear(); }
  void Serialize(platform::ArchiveWriter& archive) override { archive.WriteString(m_strContent); }
  void Serialize(platform::ArchiveReader& archive) override {
    m_strContent = archive.ReadString();
    // The string has to use up the whole archive: a single byte after it raises BadLength. By then
    // m_strContent already holds the string that was read.
    if (!archive.AtEnd()) throw platform::ArchiveError(platform::ArchiveError::Kind::BadLength, "trailing bytes");
  }
  void ReportFailure(const std::string& text) override { m_Failures.push_back(text); }
  void EndCommandLineJob(int levelBeforeJob) override {
    m_Journal.push_back("job ended");
    // The entry and the level are stored before the base class runs, so they are there whatever
    // its call sets off.
    m_nEndedAtLevel = levelBeforeJob;
    CDocument::EndCommandLineJob(levelBeforeJob);
  }

  Journal& m_Journal;
  std::string m_strContent;
  bool m_bRefuseNew = false;
  std::vector<std::string> m_Failures;
  // Starts at -100 so that a job that never ended can be told from one that ended at level 0.
  int m_nEndedAtLevel = -100;
};

class FakeFileDialogs : public FileDialogs {
public:
  std::optional<std::string> AskOpenPath(QWidget*) override { return m_OpenAnswer; }
  std::optional<std::string> AskSavePath(QWidget*, const std::string& proposed) override {
    m_Proposed.push_back(proposed);
    return m_SaveAnswer;
  }
  // Both answers are nullopt until a test sets them, so an unscripted dialog returns no path.
  std::optional<std::string> m_OpenAnswer;
  std::optional<std::string> m_SaveAnswer;
  std::vector<std::string> m_Proposed;
};

// The file of a FakeDocument holding `content`.
std::vector<std::uint8_t> FakeDocumentFile(const std::string& content);

}  // namespace app::testing

/*
 * Runs the life of the program's one document: creates it with its frame, fills it from a file,
 * saves it and keeps the recent files in the settings. New, open and recent-file commands meet in
 * OpenDocumentFile, while saves go through DoSave. The modified flag does double duty: besides
 * guarding unsaved work, it tells OpenInExisting after a failed open whether the old contents are
 * already gone. A path becomes the document's own only after its open or save succeeded, and
 * SetPathName can then hand it back to the template's recent list.
 */
#include "app/document_framework.h"

#include <QFileDialog>
#include <QString>

#include <algorithm>
#include <exception>
#include <iostream>

#include "app/file_dialog_folder.h"
#include "app/qt_prompt.h"
#include "model/app_state.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace app {
namespace {

// The framework's own texts.
constexpr const char* kSaveQuestion = "Сохранить изменения в %s?";
// Both failure texts take the path first and the exception's message second; callers pass them in
// that order.
constexpr const char* kOpenFailed = "Не удалось открыть файл \"%s\".\n%s";
constexpr const char* kSaveFailed = "Не удалось сохранить файл \"%s\".\n%s";

std::string RecentValueName(std::size_t index) { return platform::text::Format("File%zu", index + 1); }

// The explicit length 3 keeps the leading NUL in the searched set; without it the literal would
// end at once and no character would be refused.
bool UsablePath(const std::string& path) {
  return !path.empty() && path.front() == '/' && path.find_first_of(std::string_view("\0\n\r", 3)) == std::string::npos;
}

bool InCommandLineJob() {
  return (model::theAppState().m_dwJobFlags.load() & model::kJobCommandLine) != 0;
}

}  // namespace

// "/data/a.880" gives "a.880"; a path without a slash comes back whole, and one ending in a slash
// gives an empty title.
std::string FileTitleOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- RecentFileList ----------------------------------------------------------------------------

namespace {

void Forget(std::vector<std::string>& list, const std::string& path) {
  list.erase(std::remove(list.begin(), list.end(), path), list.end());
}

bool Holds(const std::vector<std::string>& list, const std::string& path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

}  // namespace

// With four entries A, B, C, D, adding E gives E, A, B, C, and adding C gives C, A, B, D. `path`
// must not refer to an element of m_Files, because Forget shifts the elements before the insert
// reads it.
void RecentFileList::Add(const std::string& path) {
  if (path.empty() || m_nSize <= 0) return;
  Forget(m_Files, path);
  m_Files.insert(m_Files.begin(), path);
  if (m_Files.size() > static_cast<std::size_t>(m_nSize)) m_Files.resize(static_cast<std::size_t>(m_nSize));
  // m_Added and m_Removed record what changed for Merged. A path is kept in at most one of them,
  // so the latest action on it wins.
  if (!Holds(m_Added, path)) m_Added.push_back(path);
  Forget(m_Removed, path);
}

void RecentFileList::Remove(std::size_t index) {
  if (index >= m_Files.size()) return;
  // Copied, because the erase below destroys the element while both records still need its text.
  const std::string path = m_Files[index];
  m_Files.erase(m_Files.begin() + static_cast<std::ptrdiff_t>(index));
  Forget(m_Added, path);
  if (!Holds(m_Removed, path)) m_Removed.push_back(path);
}

// Unusable entries leave no gap: with "File1" missing and "File2" holding "/a", the result starts
// with "/a". The next save then stores it as "File1".
std::vector<std::string> RecentFileList::Read(platform::Settings& settings, int size) {
  std::vector<std::string> files;
  for (int i = 0; i < size; ++i) {
    const auto path = settings.GetString(kRecentFileKey, RecentValueName(static_cast<std::size_t>(i)));
    if (!path || !UsablePath(*path)) continue;
    if (Holds(files, *path)) continue;
    files.push_back(*path);
  }
  return files;
}

// Replaces the list in memory and starts both records afresh, so paths added before the load are
// dropped.
void RecentFileList::Load(platform::Settings& settings) {
  m_Files = Read(settings, m_nSize);
  m_bLoaded = true;
  m_Added.clear();
  m_Removed.clear();
}

// Stored A, B, C, D with E added and B removed here gives E, A, C, D. The order of the added paths
// comes from m_Files, since m_Added is not kept most recent first.
std::vector<std::string> RecentFileList::Merged(const std::vector<std::string>& stored) const {
  std::vector<std::string> out;
  for (const std::string& path : m_Files)
    if (Holds(m_Added, path)) out.push_back(path);
  for (const std::string& path : stored)
    if (!Holds(m_Removed, path) && !Holds(out, path)) out.push_back(path);
  if (out.size() > static_cast<std::size_t>(m_nSize)) out.resize(static_cast<std::size_t>(m_nSize));
  return out;
}

bool RecentFileList::Save(platform::Settings& settings) const {
  // Another program on the same settings ends before or after this one, each storing its own list.
  const std::vector<std::string> files = m_bLoaded ? Merged(Read(settings, m_nSize)) : m_Files;
  // The settings call stands before `&& ok` in each branch, so the remaining entries are still
  // written after one has failed.
  bool ok = true;
  for (int i = 0; i < m_nSize; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::string name = RecentValueName(index);
    if (index < files.size()) {
      ok = settings.SetString(kRecentFileKey, name, files[index]) && ok;
    } else if (settings.GetString(kRecentFileKey, name) || settings.GetDword(kRecentFileKey, name)) {
      // Reached only when something is stored under the name, so clearing a slot that is already
      // empty cannot count as a failure.
      ok = settings.Delete(kRecentFileKey, name) && ok;
    }
  }
  return ok;
}

// --- QtFileDialogs -----------------------------------------------------------------------------

std::optional<std::string> QtFileDialogs::AskOpenPath(QWidget* parent) {
  const QString path = QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(FileDialogFolder()),
                                                    QString::fromUtf8(kDocumentFilter));
  if (path.isEmpty()) return std::nullopt;
  RememberFileFolder(path.toStdString());
  return path.toStdString();
}

// Uses a dialog object instead of the static call, because the default suffix has to be set on it
// before it runs.
std::optional<std::string> QtFileDialogs::AskSavePath(QWidget* parent, const std::string& proposed) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QString::fromUtf8(kDocumentFilter));
  // Passes the extension without its dot: ".880" becomes the three characters "880".
  dialog.setDefaultSuffix(QString::fromUtf8(kDocumentExtension.substr(1).data(),
                                            static_cast<qsizetype>(kDocumentExtension.size() - 1)));
  StartInFileFolder(dialog);
  dialog.selectFile(ToQt(proposed));  // a document's own path takes the dialog to its folder
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  RememberFileFolder(dialog.selectedFiles().front().toStdString());
  return dialog.selectedFiles().front().toStdString();
}

// --- CDocument ---------------------------------------------------------------------------------

bool CDocument::OnNewDocument() {
  // Contents go first and the flag is cleared last, so whatever an override of DeleteContents does
  // to the flag, the new document starts unmodified.
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

// Works in two stages. A file that cannot be read fails before anything is touched, with contents
// and flag as they were; a Serialize that throws leaves the document emptied and the flag set.
// OpenInExisting relies on this difference, so an override has to keep it.
bool CDocument::OnOpenDocument(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = platform::ReadWholeFile(path);
  } catch (const std::exception& e) {
    ReportFailure(platform::text::Format(kOpenFailed, path.c_str(), e.what()));
    return false;
  }
  DeleteContents();
  SetModifiedFlag(true);  // changed until the whole file is in
  try {
    platform::ArchiveReader archive(bytes);
    Serialize(archive);
  } catch (const std::exception& e) {
    DeleteContents();
    ReportFailure(platform::text::Format(kOpenFailed, path.c_str(), e.what()));
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

// The whole document is serialized in memory before the file is written, so a Serialize that
// throws never reaches `path`. After a failure the modified flag stays as it was.
bool CDocument::OnSaveDocument(const std::string& path) {
  try {
    platform::ArchiveWriter archive;
    Serialize(archive);
    platform::WriteFileAtomically(path, archive.bytes());
  } catch (const std::exception& e) {
    ReportFailure(platform::text::Format(kSaveFailed, path.c_str(), e.what()));
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

void CDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  if (m_TitleChanged) m_TitleChanged();
}

// The base forms do nothing: a document without overrides saves an empty archive and ignores what
// it opens.
void CDocument::Serialize(platform::ArchiveWriter&) {}
void CDocument::Serialize(platform::ArchiveReader&) {}

// True means the command was recognised, not that the save succeeded; a cancelled or failed save
// also returns true.
bool CDocument::OnCommand(int commandId) {
  switch (commandId) {
    case cmd::kFileSave: DoFileSave(); return true;
    // The empty path makes DoSave ask for a name even when the document already has one.
    case cmd::kFileSaveAs: DoSave(std::string()); return true;
    default: return false;
  }
}

void CDocument::EndCommandLineJob(int levelBeforeJob) { model::theAppState().m_nAccessLevel = levelBeforeJob; }

void CDocument::ReportFailure(const std::string& text) {
  if (InCommandLineJob()) {
    std::cerr << "gvz880: " << text << '\n';
    return;
  }
  platform::ShowPrompt({std::string(), text, platform::PromptIcon::Error, platform::PromptButtons::Ok});
}

// The stored path is what OpenInExisting compares to recognise a file that is already open. A
// document without a template skips the recent list.
void CDocument::SetPathName(const std::string& path, bool addToRecentFiles) {
  m_strPathName = path;
  RememberFileFolder(path);
  SetTitle(FileTitleOf(path));
  if (addToRecentFiles && m_pTemplate) m_pTemplate->AddToRecentFileList(path);
}

void CDocument::UpdateAllViews(const void* sender, long hint) {
  if (m_UpdateViews) m_UpdateViews(sender, hint);
}

bool CDocument::SaveModified() {
  if (!IsModified()) return true;
  const std::string name = m_strPathName.empty() ? m_strTitle : FileTitleOf(m_strPathName);
  const int answer = platform::ShowPrompt({std::string(), platform::text::Format(kSaveQuestion, name.c_str()),
                                           platform::PromptIcon::Warning, platform::PromptButtons::YesNoCancel});
  // The answer alone is not enough: cancelling the file dialog or failing to write also gives
  // false, which stops the caller from discarding the changes.
  if (answer == platform::IDYES) return DoFileSave();
  return answer == platform::IDNO;
}

bool CDocument::DoFileSave() { return DoSave(m_strPathName); }

bool CDocument::DoSave(const std::string& path, bool replace) {
  std::string target = path;
  if (target.empty()) {
    // The file dialogs belong to the template, so a document without one can save only under a
    // given path.
    if (!m_pTemplate) return false;
    IMainFrame* frame = m_pTemplate->GetFrame();
    const auto chosen = m_pTemplate->Dialogs().AskSavePath(frame ? frame->Window() : nullptr,
                                                           m_strPathName.empty() ? m_strTitle : m_strPathName);
    if (!chosen || chosen->empty()) return false;
    target = *chosen;
  }
  // The path and title change only after the file is written; a failed save-as leaves the document
  // under its old name.
  if (!OnSaveDocument(target)) return false;
  if (replace) SetPathName(target);
  return true;
}

// --- CSingleDocTemplate ------------------------------------------------------------------------

CSingleDocTemplate::CSingleDocTemplate(DocumentFactory documents, FrameFactory frames, FrameContext context,
                                       FileDialogs* dialogs, platform::Settings* settings)
    : m_Documents(std::move(documents)),
      m_Frames(std::move(frames)),
      m_Context(std::move(context)),
      m_pDialogs(dialogs),
      m_pSettings(settings) {
  // m_pDialogs points either to the caller's object, which is not owned and must outlive the
  // template, or to the one held in m_OwnDialogs.
  if (!m_pDialogs) {
    m_OwnDialogs = std::make_unique<QtFileDialogs>();
    m_pDialogs = m_OwnDialogs.get();
  }
}

CSingleDocTemplate::~CSingleDocTemplate() { CloseAll(); }

platform::Settings& CSingleDocTemplate::SettingsStore() {
  return m_pSettings ? *m_pSettings : platform::Settings::Instance();
}

void CSingleDocTemplate::SetDefaultTitle(CDocument& document) { document.SetTitle(kUntitled); }

// A failed first call destroys the document again, so the next call goes through CreateFirst once
// more.
CDocument* CSingleDocTemplate::OpenDocumentFile(const std::string& path, bool addToRecentFiles) {
  if (m_pDocument) return OpenInExisting(path, addToRecentFiles);
  return CreateFirst(path, addToRecentFiles);
}

CDocument* CSingleDocTemplate::CreateFirst(const std::string& path, bool addToRecentFiles) {
  m_bFrameCreationFailed = false;
  if (!m_Documents) return nullptr;
  std::unique_ptr<CDocument> document = m_Documents();
  if (!document) return nullptr;
  // Set only after the factory has returned, so the document's constructor still sees a null
  // template.
  document->m_pTemplate = this;
  m_pDocument = std::move(document);
  // A copy takes the document pointer, so m_Context never keeps one to a document that is later
  // destroyed.
  FrameContext context = m_Context;
  context.document = m_pDocument.get();
  if (m_Frames) m_pFrame = m_Frames(context);
  if (!m_pFrame) {
    m_bFrameCreationFailed = true;
    m_pDocument.reset();
    return nullptr;
  }
  CDocument& doc = *m_pDocument;
  bool ok;
  if (path.empty()) {
    SetDefaultTitle(doc);
    ok = doc.OnNewDocument();
  } else {
    doc.SetModifiedFlag(false);
    ok = doc.OnOpenDocument(path);
    if (ok) doc.SetPathName(path, addToRecentFiles);
  }
  if (!ok) {
    m_bOpenFailed = !path.empty();
    // Destroys the document that `doc` refers to; nothing may use it after this.
    CloseAll();
    return nullptr;
  }
  m_pFrame->InitialUpdateFrame(doc);
  return &doc;
}

CDocument* CSingleDocTemplate::OpenInExisting(const std::string& path, bool addToRecentFiles) {
  CDocument& doc = *m_pDocument;
  // Returns before the save question, so unsaved changes stay and the file is not read again. The
  // paths are compared as plain text.
  if (!path.empty() && path == doc.GetPathName()) return &doc;
  if (!doc.SaveModified()) return nullptr;
  if (path.empty()) {
    // A document that refuses to start over (polling runs) is still the one it was, under its name.
    const std::string title = doc.GetTitle();
    // Set before OnNewDocument, so that an override can still give the document a title of its
    // own.
    SetDefaultTitle(doc);
    if (!doc.OnNewDocument()) {
      doc.SetTitle(title);
      return nullptr;
    }
  } else {
    // Still true here when the user answered No to saving. If the new file then cannot be read,
    // the flag is put back and the unsaved changes remain guarded.
    const bool wasModified = doc.IsModified();
    doc.SetModifiedFlag(false);
    if (!doc.OnOpenDocument(path)) {
      // An open the user gave up does not count as a failure of the file, so OnOpenRecentFile
      // keeps its entry.
      m_bOpenFailed = !doc.OpenCancelled();
      if (!doc.IsModified()) {
        doc.SetModifiedFlag(wasModified);  // the open failed before it touched the document
      } else {
        SetDefaultTitle(doc);  // partly overwritten: start over with a new document
        doc.OnNewDocument();
        if (m_pFrame) m_pFrame->InitialUpdateFrame(doc);
      }
      return nullptr;
    }
    doc.SetPathName(path, addToRecentFiles);
  }
  if (m_pFrame) m_pFrame->InitialUpdateFrame(doc);
  return &doc;
}

bool CSingleDocTemplate::OnCommand(int commandId) {
  if (commandId == cmd::kFileNew) {
    OnFileNew();
    return true;
  }
  if (commandId == cmd::kFileOpen) {
    OnFileOpen();
    return true;
  }
  // Needs kRecentFileCount consecutive command ids: kFileMru1 is index 0 and kFileMru1 + 3 is
  // index 3. OnOpenRecentFile ignores an index beyond the current list.
  if (commandId >= cmd::kFileMru1 && commandId < cmd::kFileMru1 + kRecentFileCount) {
    OnOpenRecentFile(static_cast<std::size_t>(commandId - cmd::kFileMru1));
    return true;
  }
  return false;
}

void CSingleDocTemplate::OnFileNew() { OpenDocumentFile(std::string()); }

void CSingleDocTemplate::OnFileOpen() {
  const auto path = m_pDialogs->AskOpenPath(m_pFrame ? m_pFrame->Window() : nullptr);
  if (path && !path->empty()) OpenDocumentFile(*path);
}

void CSingleDocTemplate::OnOpenRecentFile(std::size_t index) {
  if (index >= m_RecentFiles.Files().size()) return;
  // Copied, because a successful open moves the path to the top and rearranges the list it came
  // from.
  const std::string path = m_RecentFiles.Files()[index];
  // Cleared first, since an earlier open may have left it set. A null result alone cannot tell a
  // cancelled save question from a file that failed.
  m_bOpenFailed = false;
  if (!OpenDocumentFile(path) && m_bOpenFailed) {
    // Only a file that did not open leaves the list; a cancelled save question keeps it.
    const auto& files = m_RecentFiles.Files();
    // Searched anew because the save question may have changed the list. Opening B at index 1 of
    // A, B after saving an untitled document as C gives C, A, B; index 1 would now remove A.
    const auto it = std::find(files.begin(), files.end(), path);
    if (it != files.end()) m_RecentFiles.Remove(static_cast<std::size_t>(it - files.begin()));
  }
}

void CSingleDocTemplate::AddToRecentFileList(const std::string& path) { m_RecentFiles.Add(path); }

void CSingleDocTemplate::LoadRecentFiles() { m_RecentFiles.Load(SettingsStore()); }

bool CSingleDocTemplate::SaveRecentFiles() { return m_RecentFiles.Save(SettingsStore()); }

// The document is still alive while the frame is destroyed, so the frame's teardown can use it. A
// repeated call finds both pointers empty and does nothing.
void CSingleDocTemplate::CloseAll() {
  m_pFrame.reset();
  m_pDocument.reset();
}

// --- frame factory registry --------------------------------------------------------------------

namespace {
// The local static is built on first use, so a factory can be registered even while other globals
// are being initialised.
FrameFactory& FactorySlot() {
  static FrameFactory factory;
  return factory;
}
}  // namespace

void RegisterFrameFactory(FrameFactory factory) { FactorySlot() = std::move(factory); }
// Gives an empty function when nothing was registered; CreateFirst treats an empty factory as a
// failed frame creation.
const FrameFactory& RegisteredFrameFactory() { return FactorySlot(); }

}  // namespace app

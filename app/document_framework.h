#pragma once
// The program's small document framework: one document shown in one frame (a single-document
// template), new, open, save and save-as with the save question, the list of the four most recent
// files kept in the settings, the document's title, path and modified flag, and files dropped on the
// window.
//
// The configuration document derives from CDocument and overrides its hooks: OnNewDocument,
// OnOpenDocument, OnSaveDocument, DeleteContents, SetTitle and the two Serialize forms. The
// template creates the document first (its constructor may build the whole structure), then the
// frame, and only then asks the document for a new or an opened file.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_ids.h"
#include "app/frame_interface.h"

class QWidget;

namespace platform {
class ArchiveReader;
class ArchiveWriter;
class Settings;
}  // namespace platform

namespace app {

// The title a new document gets before the document names it.
inline constexpr const char* kUntitled = "Untitled";
inline constexpr std::string_view kDocumentExtension = ".880";
inline constexpr const char* kDocumentFilter = "GVZ880 Files (*.880)";

// The profile of the framework's own settings and its recent-file list.
inline constexpr std::string_view kProfileKey = "Software\\Configurator - GVZ880\\GVZ880";
inline constexpr std::string_view kRecentFileKey = "Software\\Configurator - GVZ880\\GVZ880\\Recent File List";
inline constexpr int kRecentFileCount = 4;


class CSingleDocTemplate;

// The recent-file list: most recent first, at most `size` entries, each path once.
class RecentFileList {
public:
  explicit RecentFileList(int size = kRecentFileCount) : m_nSize(size) {}

  // Puts the path on top (moving it there when it is already listed).
  void Add(const std::string& path);
  void Remove(std::size_t index);
  const std::vector<std::string>& Files() const { return m_Files; }

  // "File1" .. "FileN" under kRecentFileKey. Missing, empty, relative and repeated entries are
  // skipped; a text with a NUL or a line break is not a path of ours and is skipped too.
  void Load(platform::Settings& settings);
  // Writes the list (an entry no longer listed is deleted); false when the settings refused it.
  // A list that was loaded keeps what another program stored meanwhile: the files this list put on
  // top come first, then the stored list as it is now, less the entries this list removed.
  bool Save(platform::Settings& settings) const;

private:
  // The list to store, given the one stored now.
  std::vector<std::string> Merged(const std::vector<std::string>& stored) const;
  static std::vector<std::string> Read(platform::Settings& settings, int size);

  int m_nSize;
  std::vector<std::string> m_Files;
  bool m_bLoaded = false;
  std::vector<std::string> m_Added;    // put on top since the load
  std::vector<std::string> m_Removed;  // taken off since the load
};

// Where the open and save-as commands ask for a file name. Empty result: the user cancelled.
class FileDialogs {
public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::string> AskOpenPath(QWidget* parent) = 0;
  // `proposed` is the current path, or the title for a document without one.
  virtual std::optional<std::string> AskSavePath(QWidget* parent, const std::string& proposed) = 0;
};

// The file dialogs of Qt, with the document filter; the save dialog adds ".880" when it is missing.
class QtFileDialogs : public FileDialogs {
public:
  std::optional<std::string> AskOpenPath(QWidget* parent) override;
  std::optional<std::string> AskSavePath(QWidget* parent, const std::string& proposed) override;
};

class CDocument {
public:
  CDocument() = default;
  virtual ~CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  // --- hooks ---
  // A new document: DeleteContents, no path, not modified. False refuses it.
  virtual bool OnNewDocument();
  // Reads the file through Serialize(ArchiveReader&) after DeleteContents; the document is not
  // modified afterwards. A file that cannot be read, or a Serialize that throws, is reported
  // (ReportFailure) and fails the open.
  virtual bool OnOpenDocument(const std::string& path);
  // Writes Serialize(ArchiveWriter&) into a temporary file renamed over `path`, so a failed save
  // never damages the old file; reports a failure. Not modified afterwards.
  virtual bool OnSaveDocument(const std::string& path);
  virtual void DeleteContents() {}
  // Sets the title and tells the frame (its window title shows it).
  virtual void SetTitle(const std::string& title);
  virtual void Serialize(platform::ArchiveWriter& archive);
  virtual void Serialize(platform::ArchiveReader& archive);
  // The document's own menu commands; true when handled. The base handles save and save-as.
  virtual bool OnCommand(int commandId);
  // A command-line job has ended and the program goes on as an interactive one: the access level
  // goes back to `levelBeforeJob` (the job may have raised it without a password). The base sets
  // the level; a document overrides it to rebuild what depends on the level as well.
  virtual void EndCommandLineJob(int levelBeforeJob);
  // The main window has been shown and painted for the first time: what the start-up let run beside
  // the window ends here, before the window takes any command.
  virtual void OnFirstWindowShown() {}
  // How a failure of the framework is shown: a message box, or a line on stderr while a
  // command-line job runs (nobody is there to answer a box).
  virtual void ReportFailure(const std::string& text);
  // Whether the last OnOpenDocument that failed was given up by the user (a password not given)
  // rather than refused for its file.
  virtual bool OpenCancelled() const { return false; }

  // --- state ---
  const std::string& GetTitle() const { return m_strTitle; }
  const std::string& GetPathName() const { return m_strPathName; }
  // The path becomes the document's; its file name becomes the title; optionally the path goes to
  // the top of the recent-file list.
  void SetPathName(const std::string& path, bool addToRecentFiles = true);
  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
  CSingleDocTemplate* GetDocTemplate() const { return m_pTemplate; }

  // Asks the views to redraw; the frame installs the handler (none: nothing happens).
  using UpdateViewsHandler = std::function<void(const void* sender, long hint)>;
  void SetUpdateViewsHandler(UpdateViewsHandler handler) { m_UpdateViews = std::move(handler); }
  void UpdateAllViews(const void* sender = nullptr, long hint = 0);
  // Called after every title change; the frame installs it.
  void SetTitleChangedHandler(std::function<void()> handler) { m_TitleChanged = std::move(handler); }

  // --- saving ---
  // The save question for a modified document: Yes saves (a failed or cancelled save keeps the
  // document open: false), No goes on without saving, Cancel: false. Not modified: true at once.
  virtual bool SaveModified();
  // Save: under the document's path, or asking for one when it has none.
  bool DoFileSave();
  // Saves under `path`, or asks for a name when it is empty; with `replace` the document takes the
  // new path (and it goes to the recent files).
  bool DoSave(const std::string& path, bool replace = true);

private:
  friend class CSingleDocTemplate;

  std::string m_strTitle;
  std::string m_strPathName;
  bool m_bModified = false;
  CSingleDocTemplate* m_pTemplate = nullptr;
  UpdateViewsHandler m_UpdateViews;
  std::function<void()> m_TitleChanged;
};

// The one document of the program and its frame.
class CSingleDocTemplate {
public:
  using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;

  // `dialogs` null: Qt's file dialogs. `settings` null: the user's settings (recent files).
  CSingleDocTemplate(DocumentFactory documents, FrameFactory frames, FrameContext context,
                     FileDialogs* dialogs = nullptr, platform::Settings* settings = nullptr);
  ~CSingleDocTemplate();
  CSingleDocTemplate(const CSingleDocTemplate&) = delete;
  CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

  // An empty path: a new document; otherwise opens the file. The first call creates the document
  // and then the frame; a refused new document or a failed open then destroys both and gives null.
  // Later calls ask the save question first (Cancel: null, nothing changes). A failed open of the
  // existing document keeps it, or makes it a new one when the failure had already changed it.
  // Opening the path the document already has does nothing but return it.
  CDocument* OpenDocumentFile(const std::string& path, bool addToRecentFiles = true);
  // Why the first OpenDocumentFile created no frame: the factory is missing or gave none.
  bool FrameCreationFailed() const { return m_bFrameCreationFailed; }

  CDocument* GetDocument() const { return m_pDocument.get(); }
  IMainFrame* GetFrame() const { return m_pFrame.get(); }

  // The commands new, open and the recent files; true when handled.
  bool OnCommand(int commandId);
  void OnFileNew();
  void OnFileOpen();
  // Opens recent file `index`; an entry that does not open leaves the list.
  void OnOpenRecentFile(std::size_t index);

  RecentFileList& RecentFiles() { return m_RecentFiles; }
  void AddToRecentFileList(const std::string& path);
  void LoadRecentFiles();
  bool SaveRecentFiles();

  FileDialogs& Dialogs() { return *m_pDialogs; }

  // The frame first, then the document (its destructor stops its threads and tears its structure down).
  void CloseAll();

private:
  void SetDefaultTitle(CDocument& document);
  CDocument* OpenInExisting(const std::string& path, bool addToRecentFiles);
  CDocument* CreateFirst(const std::string& path, bool addToRecentFiles);
  platform::Settings& SettingsStore();

  DocumentFactory m_Documents;
  FrameFactory m_Frames;
  FrameContext m_Context;
  std::unique_ptr<FileDialogs> m_OwnDialogs;
  FileDialogs* m_pDialogs;
  platform::Settings* m_pSettings;
  RecentFileList m_RecentFiles;
  std::unique_ptr<CDocument> m_pDocument;
  std::unique_ptr<IMainFrame> m_pFrame;
  bool m_bFrameCreationFailed = false;
  bool m_bOpenFailed = false;  // the last open reached the document and the file failed there
};

// The file name of a path (its last part), as the title shows it.
std::string FileTitleOf(const std::string& path);

}  // namespace app

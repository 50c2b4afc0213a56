#pragma once
// The configuration document: one for the whole run. It owns the Device, the program's service
// parameters, the three parameter trees and the 118 object names; it builds the structure that the
// access level and the modification choose, stores and loads the configuration as a ".880" file, and
// carries the device and mode commands of the main menu.
//
// The document itself shows no widgets. What it needs of the user interface (message boxes through
// the platform prompt, the views, the login, the wizard, the password prompt of a file load) comes
// through DocumentUi; an empty member means "no user interface", which is what the command-line
// jobs and the tests run with.
//
// Threads: everything here runs on the user-interface thread. The worker threads are stopped before
// a structure is torn down.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_ids.h"
#include "link/device.h"
#include "link/startup_device_check.h"
#include "model/common_params.h"
#include "model/desc_branch.h"
#include "platform/bridge.h"

namespace model {
struct AppState;
}  // namespace model

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

namespace measurement {
struct ArchivingReport;
}

namespace app {

inline constexpr int kObjectNameCount = 118;
inline constexpr int kModificationCount = 11;
inline constexpr int kStandardDevice = 254;

// File versions from which the file holds the access level and the modification index.
inline constexpr std::uint32_t kFileVersionWithLevel = 0x01000006;         // 1.0.0.6
inline constexpr std::uint32_t kFileVersionWithModification = 0x01000102;  // 1.0.1.2

// Day logs that the archiving left loose (a later run tries them again), a line each on standard
// error: the start and the day change both archive, and neither may drop the reason unseen.
void ReportDayLogsLeftLoose(const measurement::ArchivingReport& report);

// The dotted version text of a file as one number, 8 bits per part, most significant first. Parts that
// are no number count 0; parts beyond the fourth are ignored.
std::uint32_t FileVersionNumber(std::string_view dotted);

// The modification number the device reports in "mod.v" (0, 1, 3..11) to the index stored in a file:
// its position in the list of special modifications, 0 for any other number (the standard device's
// 254 included).
std::int32_t StoredModificationIndex(std::string_view modificationValue);

// The structure a file asks for, as its head states it: the level (none in files older than the level)
// and the modification index (none in files older than it; the standard device's, 254, when the values
// that follow were saved with its table). A silent run opens every file at the middle level.
struct StoredStructure {
  std::optional<int> level;
  std::optional<std::int32_t> modification;
  bool badModification = false;  // an index outside 0..10: the file is refused
};
// Reads the head of a file up to the structure it asks for, the names of the program steps into
// `names`. Throws platform::ArchiveError for a head that is cut off or damaged.
StoredStructure ReadStoredStructure(platform::ArchiveReader& archive, std::array<std::string, kObjectNameCount>& names,
                                    bool silent);
// The same from the file at `path`; nothing when it cannot be read or its head is no valid one.
std::optional<StoredStructure> PeekStoredStructure(const std::string& path, bool silent);

// The archives of the data directory for one level and modification.
struct StructureArchives {
  std::string helpFile;
  std::string table;  // empty: no table is loaded
  std::string mainTree, operTree, extraTree;  // empty: no trees are built
};
// Level outside 0..2 or a modification that is neither 0..10 nor 254: nothing at all.
StructureArchives ArchivesFor(int level, int modification);

// The caption appended to the main window's title for a level and modification.
std::string LevelCaption(int level, int modification);

// How the modification wizard ended, as the structure build needs it.
struct WizardOutcome {
  bool finished = false;  // "Готово"
  bool autoRead = true;   // the two check boxes of the last page
  bool immediateWrite = false;
};

// Tab ids of the main frame.
inline constexpr int kTabParameterTrees = 2;
inline constexpr int kTabObject1Table = 3;

class CGVZ880Doc;
struct InflatedTree;
using InflatedTrees = std::array<InflatedTree, 3>;

// The device's worker threads stopped; the identity and link check (result bits 0x02 a device
// answered, 0x01 it is of this model), with its report shown when `show` is set.
void StopDeviceThreads(Device& device);
// "cannot open COM9 (/dev/ttyUSB0): Device or resource busy": the port's last failed opening.
std::string PortOpenFailureLine(const SerialPort& port);
void RunDeviceCheck(Device& device, std::uint8_t& result, std::string& errors, bool show);

// What the document needs of the user interface. Every member may be empty.
struct DocumentUi {
  // Whether a main window exists (the structure build at start-up runs before it does).
  std::function<bool()> hasMainWindow;
  // The document's views redraw from the model.
  std::function<void()> updateAllViews;
  // Every parameter tree view empties its tree control (before the structure is freed).
  std::function<void()> clearTreeViews;
  std::function<void(int tabId)> activateTab;
  // Runs the modification wizard; it sets the modification (SetModification) and the level itself.
  std::function<WizardOutcome(CGVZ880Doc&)> runWizard;
  // The login dialog: the level it ends with (0 when cancelled).
  std::function<int(int initialLevel, bool modification)> runLogin;
  // The password prompt of a file load: `check` tells whether a typed text is the password. False
  // when the user cancelled.
  std::function<bool(const std::function<bool(std::string_view typed)>& check)> askPassword;
  // The password-change dialog.
  std::function<void()> changePasswords;
  // The network-settings apply dialog; true when it ended with OK.
  std::function<bool()> runApplyDialog;
  // The class library's question to save a modified document; false when the user cancelled (or a
  // save that was asked for failed), so that what needed the question does not go on.
  std::function<bool()> saveModified;
  // The new-file command sent to the main window.
  std::function<void()> sendNewFileCommand;
  std::function<void(bool on)> waitCursor;
  // The small window shown while older day logs are archived.
  std::function<void(bool show)> archiveWindow;
  // Recording goes on after a pause: the values kept back are written.
  std::function<void()> protocolResumed;
  // A mode item's check state changed (145, 271, 294; the converter radio items 32810, 32811).
  std::function<void(int commandId, bool checked)> setMenuCheck;
  // Whether the main window has a menu.
  std::function<bool()> hasMenu;
  // The port is open and the start-up check is about to wait for the device: the application may
  // abort those waits on an exit request (the port's abort event).
  std::function<void(platform::Event& abort)> startupLinkReady;
  // The file the start-up opens into the new document; empty for none. The first structure is then
  // built for the level and modification the file asks for, and its load does not build it again.
  std::function<std::string()> startupFile;
  // The framework builds the main window next and then calls OnNewDocument or OnOpenDocument: the
  // start-up check of the device runs meanwhile on a thread of its own. A file's load waits for it;
  // a new document goes on until the window is first shown (OnFirstWindowShown).
  bool checkBesideWindow = false;
};

// The wait cursor for the life of the object, turned off again on every way out.
class WaitCursorScope {
public:
  explicit WaitCursorScope(const DocumentUi& ui) : m_Ui(ui) {
    if (m_Ui.waitCursor) m_Ui.waitCursor(true);
  }
  ~WaitCursorScope() {
    if (m_Ui.waitCursor) m_Ui.waitCursor(false);
  }
  WaitCursorScope(const WaitCursorScope&) = delete;
  WaitCursorScope& operator=(const WaitCursorScope&) = delete;

private:
  const DocumentUi& m_Ui;
};

// Why a file did not open.
enum class LoadStatus {
  kLoaded,
  kDamaged,         // the bytes do not hold a configuration (cut short, bad lengths, bad values)
  kUnreadable,      // the file cannot be read (no permission, a folder, not a regular file)
  kForeignTable,    // made with another parameter table
  kNoTable,         // the structure has no parameter table (its archive is missing or damaged) to take the values
  kBadModification, // a modification index outside 0..10
  kCancelled,       // the password prompt was cancelled
};

class CGVZ880Doc {
public:
  // The start-up sequence: device and table, program folders, structure, command-line settings, the
  // program's registration, the silent identity check.
  explicit CGVZ880Doc(DocumentUi ui = {});
  virtual ~CGVZ880Doc();
  CGVZ880Doc(const CGVZ880Doc&) = delete;
  CGVZ880Doc& operator=(const CGVZ880Doc&) = delete;

  // --- the document framework's hooks ---
  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const std::string& path);
  // The main window is shown: the start-up check of the device has ended when this returns.
  void OnFirstWindowShown() { FinishStartupIdentityCheck(); }
  // Stores the document into the file (a temporary file renamed over it); false when that failed.
  virtual bool OnSaveDocument(const std::string& path);
  virtual void DeleteContents();
  virtual void SetTitle(const std::string& title);
  const std::string& GetTitle() const { return m_strTitle; }
  const std::string& GetPathName() const { return m_strPathName; }
  void SetPathName(const std::string& path) { m_strPathName = path; }
  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
  DocumentUi& Ui() { return m_Ui; }

  // --- the file ---
  void Store(platform::ArchiveWriter& archive) const;
  // The index stored in field 4: from the number the device reported in "mod.v"; the document's own
  // modification while "mod.v" holds no number.
  std::int32_t ModificationToStore() const;
  std::vector<std::uint8_t> StoreToBytes() const;
  // Loads a whole file. Anything but kLoaded leaves the document as it was before the load.
  LoadStatus Load(std::span<const std::uint8_t> bytes);
  // The text of the last refused load (for the message or the job's stderr line).
  const std::string& LoadFailureText() const { return m_strLoadFailure; }
  // The last OnOpenDocument failed because the user gave the file's password up, not the file.
  bool OpenCancelled() const { return m_bOpenCancelled; }
  // Saves into the file named on the command line. In a read job only after a read that completed.
  // A failure ends the job with exit code 204 and a line on stderr.
  bool SaveToCommandLineFile();
  // After a command-line job has ended: a read job's raised level goes back to the one before. True
  // when the structure was built anew for it (its views then need their initial update again).
  bool EndCommandLineJob();

  // --- the structure ---
  void BuildStructure();
  void DestroyStructure();
  void LoadTrees(const std::string& mainPath, const std::string& operPath, const std::string& extraPath);
  // The root of one tree archive; null for a missing, empty or damaged archive.
  static std::unique_ptr<model::DescBranch> LoadTreeArchive(CGVZ880Doc& document, const std::string& path);
  int LoginForLevel(int initialLevel);
  std::string GetLevelCaption() const;
  bool StructureBuilt() const { return m_bStructureBuilt; }
  // Takes a modification index: 0..10 or the standard device; false (nothing changes) otherwise.
  bool SetModification(int index);
  void StopWorkerThreads();

  // --- the commands ---
  void OnCheckDevice();          // 138
  void OnReadAll();              // 139
  void OnWriteAll();             // 140
  void OnWriteChanged();         // 256
  void OnCompare();              // 257
  void OnWriteFailed();          // 147
  void OnReadBranch();           // 150
  void OnWriteBranch();          // 151
  void OnWriteChangedBranch();   // 152
  void OnCompareBranch();        // 153
  void OnReadStructure();        // 272
  void OnInitializeDevice();     // 263
  void OnSendAply();             // 266
  // 264. False when it was refused (the main frame then leaves its tabs as they are).
  bool OnNewLevel();
  void OnShowLinearIndex();      // 145
  void OnImmediateWrite();       // 271
  void OnNoAttributes();         // 294
  void OnConverterSemiAutomatic();  // 32810
  void OnConverterAutomatic();      // 32811
  void OnChangePasswords();      // 296
  void OnForbidden();            // 146
  void OnAutoReadTick();
  // Before a table view builds its table: the structure parameters are read once, while automatic
  // reading is on and the structure report still lacks data.
  void AutoReadStructureParams();
  // Every view of the document redraws from the model.
  void UpdateAllViews();
  // Applies the converter kind (0 semi-automatic, 1 automatic) as 32810 and 32811 do.
  void SelectConverter(std::uint32_t kind);

  // --- members ---
  Device m_Device{Device::TableLoad::kByStructure};  // the structure build loads its table
  model::CommonParams m_CommonParams;
  std::unique_ptr<model::DescBranch> m_pMainTree;
  std::unique_ptr<model::DescBranch> m_pOperTree;
  std::unique_ptr<model::DescBranch> m_pExtraTree;
  std::string m_strTooltipFile;
  std::int32_t m_nModification = 0;
  std::array<std::string, kObjectNameCount> m_strObjectNames;
  // The name of program step `index` (0 to 117); false, and nothing changes, outside.
  bool SetObjectName(int index, std::string name) {
    if (index < 0 || index >= kObjectNameCount) return false;
    m_strObjectNames[static_cast<std::size_t>(index)] = std::move(name);
    return true;
  }
  model::ObjectWithParameters* m_pSelectedBranch = nullptr;
  bool m_bStructureWizardDone = false;
  bool m_bStructureBuilt = false;
  std::int32_t m_nAutoReadCount = 0;
  bool m_bRefuseStart = false;
  bool m_bProtocolRecording = false;
  // Recording is paused while the protocol export reads the day files: the values polled meanwhile
  // are kept back and written when it ends.
  bool m_bProtocolHeldBack = false;
  bool m_bStructureParamsRead = false;
  // Owned; the parameter's slot back-reference points here, so its destruction clears it.
  model::Parameter* m_pProtocolFileParam = nullptr;
  model::Parameter* m_pDescribedParameter = nullptr;
  std::string m_strProgramDir;
  // The set-point graph nodes ("Node" with linear index 0 and 10 of the main tree); null when missing.
  std::array<model::Parameter*, 2> m_pGraphNodes{};
  // The start-up identity check found a device of another model: a write job must not write.
  bool m_bWrongModelAnswered = false;
  // The job's stderr already names the port that did not open and why.
  bool m_bPortFailureTold = false;

private:
  void CreateProgramFolders();
  void RegisterProgram();
  void RunStartupIdentityCheck();
  // Waits for a start-up check still running and takes its result, then does what a new document
  // left for its end; nothing when none runs.
  void FinishStartupIdentityCheck();
  // The new document's program settings, those of the command line, and the port opened with them.
  void OpenPortForNewDocument();
  void ApplyStartupCheckResult(std::uint8_t result);
  void CreateProtocolFileParameter();
  void ArchiveOlderDayLogs();
  // A description archive of the data directory that was refused as damaged: "path\nreason".
  void ReportDamagedArchive(const std::string& problem) const;
  // The setting "datadirectory" names no folder the archives can be read from (missing, a file, no
  // access): each archive would only be missing, which no one is told of.
  void ReportUnusableDataDirectory(const std::string& dataDir) const;
  // The tree of an inflated archive bound to the device's table; null for a missing, empty or damaged
  // archive (the damage reported).
  std::unique_ptr<model::DescBranch> TreeOfArchive(const InflatedTree& tree);
  // The three trees of a structure (main, operative, extra) and what hangs on them.
  void InstallTrees(const InflatedTrees& trees);
  void RunStructureWizard();
  void ActivateInitialTab();
  // The first structure, for the start-up file's level and modification when one is to be opened.
  void BuildStartupStructure();
  // Whether a loaded file needs a structure build: not when the start-up built it for what the file asks.
  bool LoadNeedsStructure() const;
  LoadStatus LoadFromArchive(platform::ArchiveReader& archive);
  // The values block of a loaded file applied again, once the file's structure is built.
  void ReloadValuesIntoNewStructure(std::span<const std::uint8_t> valuesBlock);
  bool CheckLoadPassword(int level, int levelBefore);
  // Why a read job must not replace its file; empty when the read completed with values.
  std::string ReadJobFailure() const;
  // A job's command that cannot run: the job ends at once with exit code 204 and the reason on stderr.
  void EndJobNotDone(const std::string& why);
  bool ReportOpenFailure(const std::string& path, LoadStatus status);
  void RewriteNetworkSettings();

  // Command helpers.
  bool HasMainWindow() const;
  void ShowBox(const std::string& text, platform::PromptIcon icon, const std::string& caption = {}) const;
  int Ask(const std::string& text, const std::string& caption, platform::PromptIcon icon) const;
  bool RequireMainTree(const char* caption);
  bool PollingRefused();
  model::DescBranch* SelectedDescBranch();
  void SetMenuCheck(int commandId, bool checked);
  bool RefuseWriteToWrongModel();
  using WaitCursor = WaitCursorScope;

  // The table's own index fields of the parameters the operative tree polls.
  struct PolledIndexFields {
    model::Parameter* parameter;
    bool hasIndex;
    std::int32_t addressOffset;
  };
  std::vector<PolledIndexFields> m_PolledIndexFields;
  // The start-up check running beside the window's creation and first paint; null once its result
  // is taken.
  std::unique_ptr<StartupDeviceCheck> m_pStartupCheck;
  // The start-up's new document came while the check still had the line: its reset of the values
  // and its opening of the port follow the check's end, in the order they had without the wait.
  bool m_bNewDocumentAwaitsCheck = false;

  model::AppState& m_State;
  DocumentUi m_Ui;
  std::string m_strTitle;
  std::string m_strPathName;
  bool m_bModified = false;
  std::string m_strLoadFailure;
  std::size_t m_nValuesBlockAt = 0;  // where the values block of the file being loaded begins
  bool m_bOpenCancelled = false;
  // A file is being opened: its boxes and the password prompt let the timers run meanwhile.
  bool m_bOpening = false;
  // The main tree's archive of the last structure build; empty when the level names none.
  std::string m_strMainTreePath;
  // The level before a read job raised it to full; -1 when no job raised it.
  int m_nLevelBeforeJob = -1;
  // The level and modification the structure was last built for.
  int m_nStructureLevel = -1;
  std::int32_t m_nStructureModification = -1;
  // The structure is the start-up's, built for the start-up file, which has not been loaded yet.
  bool m_bStartupStructure = false;
};

// The settings value of the converter kind.
inline constexpr char kConverterSetting[] = "RS485type";

}  // namespace app

#include "app/gvz880_doc.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "app/command_line_net_settings.h"
#include "app/exit_codes.h"
#include "app/gvz880_doc_texts.h"
#include "app/password_store.h"
#include "link/exchange_texts.h"
#include "link/parameter_values_block.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/registry_settings.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/text.h"

namespace app {
namespace {

constexpr std::int32_t kModificationNumbers[kModificationCount] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The six device network settings a "newnetparam" run may rewrite.
constexpr const char* kNetSettingNames[] = {"Addr", "A.Len", "bPS", "Len", "Sbit", "PrtY"};

void WriteStderrLine(const std::string& text) {
  const std::string line = "gvz880: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Result bits of the identity check.
constexpr std::uint8_t kDeviceIsThisModel = 0x01;
constexpr std::uint8_t kDeviceAnswered = 0x02;

// Whether the read left any value in the tree: the new document of a read job starts without one.
bool AnyValueRead(const model::DescBranch& branch) {
  for (const model::Parameter* p : branch.Parameters()) {
    if (p && p->Value() != model::texts::kNoData && p->Status().empty()) return true;
  }
  for (const auto& sub : branch.SubBranches()) {
    if (sub && AnyValueRead(*sub)) return true;
  }
  return false;
}

std::string StripQuotes(std::string text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

}  // namespace

void StopDeviceThreads(Device& device) { device.StopThreads(); }

void RunDeviceCheck(Device& device, std::uint8_t& result, std::string& errors, bool show) {
  device.CheckDevice(&result, errors, show);
}

void CGVZ880Doc::StopWorkerThreads() { StopDeviceThreads(m_Device); }

namespace {

// "COM9 (/dev/pts/3)": the port and the device it names.
std::string PortDescription(const SerialPort::OpenFailure& failure) {
  std::string text = failure.portName.empty() ? std::string("the port") : failure.portName;
  if (!failure.devicePath.empty() && failure.devicePath != failure.portName) text += " (" + failure.devicePath + ")";
  return text;
}

}  // namespace

std::string PortOpenFailureLine(const SerialPort& port) {
  const SerialPort::OpenFailure failure = port.LastOpenFailure();
  std::string line = "cannot open " + PortDescription(failure);
  if (!failure.reason.empty()) line += ": " + failure.reason;
  return line;
}

std::uint32_t FileVersionNumber(std::string_view dotted) {
  std::uint32_t number = 0;
  int parts = 0;
  std::size_t start = 0;
  while (parts < 4 && start <= dotted.size()) {
    const std::size_t end = std::min(dotted.find('.', start), dotted.size());
    const long part = platform::text::AtoI(dotted.substr(start, end - start));
    number = (number << 8) | (static_cast<std::uint32_t>(part) & 0xFFu);
    ++parts;
    if (end == dotted.size()) break;
    start = end + 1;
  }
  // Fewer than four parts are the more significant ones ("1.0" is 1.0.0.0).
  for (; parts < 4; ++parts) number <<= 8;
  return number;
}

std::int32_t StoredModificationIndex(std::string_view modificationValue) {
  const auto number = platform::text::ScanDecimal(modificationValue);
  if (!number) return 0;
  for (std::int32_t i = 0; i < kModificationCount; ++i) {
    if (kModificationNumbers[i] == *number) return i;
  }
  return 0;
}

// --- construction ---

CGVZ880Doc::CGVZ880Doc(DocumentUi ui) : m_State(model::theAppState()), m_Ui(std::move(ui)) {
  m_State.m_bHasDocument = true;
  m_strObjectNames.fill(doc_texts::kNoName);
  CreateProgramFolders();
  BuildStartupStructure();
  if (m_State.m_dwJobFlags & model::kJobCommandLine) ApplyCommandLineNetSettings(m_State, m_Device);
  if ((m_State.m_dwJobFlags & model::kJobCommandLine) && (m_State.m_dwExitBits & model::kExitPortFailed) &&
      !m_Device.Port().IsOpen()) {
    // The job shows no box: the reason goes where its caller looks.
    WriteStderrLine(PortOpenFailureLine(m_Device.Port()));
    m_bPortFailureTold = true;
  }
  RegisterProgram();
  if (m_Ui.startupLinkReady) m_Ui.startupLinkReady(m_Device.Port().AbortEvent());
  if (!(m_State.m_dwModeFlags & model::kModeNoDevice)) RunStartupIdentityCheck();
  if (m_State.m_dwModeFlags & model::kModeTest) m_bRefuseStart = true;
}

CGVZ880Doc::~CGVZ880Doc() {
  // The window's creation failed: the check still ends before the device goes, and nothing is
  // opened for a document that goes too.
  m_bNewDocumentAwaitsCheck = false;
  FinishStartupIdentityCheck();
  StopWorkerThreads();
  DestroyStructure();
  m_State.m_bHasDocument = false;
}

void CGVZ880Doc::BuildStartupStructure() {
  const std::string file = m_Ui.startupFile ? m_Ui.startupFile() : std::string();
  const std::optional<StoredStructure> stored =
      file.empty() || m_State.m_bRunWizard ? std::nullopt
                                           : PeekStoredStructure(file, (m_State.m_dwModeFlags & model::kModeSilent) != 0);
  if (!stored || !stored->level) {
    BuildStructure();
    return;
  }
  // Built for the file, but the level is the file's only once its load has granted it (the password
  // asked there depends on the level before).
  const int level = m_State.m_nAccessLevel;
  const std::int32_t modification = m_nModification;
  m_State.m_nAccessLevel = *stored->level;
  if (stored->modification) m_nModification = *stored->modification;
  BuildStructure();
  m_State.m_nAccessLevel = level;
  m_nModification = modification;
  m_bStartupStructure = m_bStructureBuilt;
}

bool CGVZ880Doc::LoadNeedsStructure() const {
  return !m_bStartupStructure || !m_bStructureBuilt || m_nStructureLevel != m_State.m_nAccessLevel ||
         m_nStructureModification != m_nModification;
}

void CGVZ880Doc::CreateProgramFolders() {
  // The day logs and exports live in the user's writable data folder, not beside the program file.
  m_strProgramDir = platform::system::WritableDataDir();
  platform::system::MakeFolders(m_strProgramDir + "protocol");
  platform::system::MakeFolders(m_strProgramDir + "temp");
}

void CGVZ880Doc::RegisterProgram() {
  const std::string key(platform::kDevicesKey);
  model::WriteRegistryStringIfMissing("GVZ880", "description", key);
  std::string registered;
  if (!model::ReadRegistryStringAt(registered, key, "application")) return;
  registered = StripQuotes(registered);
  const std::string running = platform::system::ProgramPath();
  std::error_code error;
  if (registered.empty() || running.empty() || !std::filesystem::is_regular_file(registered, error)) return;
  if (platform::text::EqualsNoCase(registered, running)) return;
  if ((m_State.m_dwJobFlags & model::kJobCommandLine) || (m_State.m_dwModeFlags & model::kModeNewNetParam)) {
    // Nobody is there to answer; the registration stays as it is.
    WriteStderrLine("another configurator is registered (\"" + registered + "\"); the registration is kept");
    return;
  }
  const std::string text = std::string(doc_texts::kOtherCopyStart) + "\"" + running + "\"" +
                           doc_texts::kOtherCopyMiddle + "\"" + registered + "\"" + doc_texts::kOtherCopyEnd;
  if (Ask(text, {}, platform::PromptIcon::Question) == platform::IDYES) {
    model::WriteRegistryStringAt(key, "\"" + running + "\"", "application");
  }
}

void CGVZ880Doc::RunStartupIdentityCheck() {
  if (m_State.m_dwModeFlags & model::kModeSilent) m_State.m_dwExitBits = 0;
  if (m_Ui.checkBesideWindow) {
    m_pStartupCheck = std::make_unique<StartupDeviceCheck>(m_Device);
    return;
  }
  std::uint8_t result = 0;
  std::string errors;
  RunDeviceCheck(m_Device, result, errors, false);
  ApplyStartupCheckResult(result);
}

void CGVZ880Doc::FinishStartupIdentityCheck() {
  if (!m_pStartupCheck) return;
  const std::uint8_t result = m_pStartupCheck->Join().bits;
  m_pStartupCheck.reset();
  ApplyStartupCheckResult(result);
  if (!m_bNewDocumentAwaitsCheck) return;
  m_bNewDocumentAwaitsCheck = false;
  // The check may have given values after the new document had reset them.
  DeleteContents();
  OpenPortForNewDocument();
  UpdateAllViews();
}

void CGVZ880Doc::OpenPortForNewDocument() {
  m_Device.m_ProgramSettings.ClearChangeFlags();
  if (m_State.m_dwJobFlags & model::kJobCommandLine) ApplyCommandLineNetSettings(m_State, m_Device);
  m_Device.OpenPort();
}

void CGVZ880Doc::ApplyStartupCheckResult(std::uint8_t result) {
  if (result & kDeviceIsThisModel) {
    m_State.m_dwExitBits = m_State.m_dwExitBits & ~(model::kExitLineError | model::kExitWrongModel);
    m_bWrongModelAnswered = false;
  } else if (result & kDeviceAnswered) {
    m_State.m_dwExitBits = model::kExitWrongModel;
    m_bWrongModelAnswered = true;
  }
  // A test run, and a run of switches that closes at once, do nothing but this check; its finding is
  // told besides the exit code. A port that did not open has its own line already.
  const std::uint32_t job = m_State.m_dwJobFlags;
  const bool onlyTheCheck =
      (m_State.m_dwModeFlags & model::kModeTest) ||
      ((job & model::kJobClose) && !(job & (model::kJobWrite | model::kJobRead | model::kJobCalibrate)));
  if (!onlyTheCheck) return;
  // A data directory without its parameter table (a setting that points nowhere, an empty folder)
  // has no "dev" to ask: no request went out, so no failure bit was recorded either, and the run would
  // end as if the right device had answered. A port that did not open keeps its own, lower code.
  if (!(result & kDeviceAnswered) && !m_Device.FindParameter(exchange_texts::kCmdDev, -1)) {
    m_State.m_dwExitBits |= kExitSaveFailed;
    const std::string dataDirectory = model::ReadDataDirectory();
    WriteStderrLine("the identity check asked nothing: the parameter table of the data directory (\"" +
                    dataDirectory + "\") has no \"" + exchange_texts::kCmdDev + "\"");
  }
  const std::uint32_t bits = m_State.m_dwExitBits;
  if ((result & kDeviceAnswered) && !(result & kDeviceIsThisModel)) {
    WriteStderrLine("the identity check: a device of another model answered");
  } else if (bits & model::kExitPortFailed) {
    // Told by the port's own line when the port was opened for the run; a silent run opens none, and
    // the check's own attempt is then the only one.
    if (!m_bPortFailureTold) WriteStderrLine(PortOpenFailureLine(m_Device.Port()));
    m_bPortFailureTold = true;
  } else if (bits & model::kExitLineError) {
    WriteStderrLine("the identity check: the line to the device failed (damaged, lost or foreign replies)");
  } else if (bits & model::kExitNoAnswer) {
    WriteStderrLine(result & kDeviceAnswered ? "the identity check: the device did not answer all of its requests in time"
                                             : "the identity check: the device did not answer");
  }
}

// --- the framework's hooks ---

bool CGVZ880Doc::OnNewDocument() {
  // A test run ends after the start-up check.
  if (m_bRefuseStart) {
    FinishStartupIdentityCheck();
    return false;
  }
  m_bStartupStructure = false;
  m_bStructureParamsRead = false;
  if (PollingRefused()) return false;
  DeleteContents();
  m_strPathName.clear();
  if (m_strTitle.empty() || m_strTitle == doc_texts::kUntitled) SetTitle(doc_texts::kNoName);
  // The start-up check keeps the line while the window is built and shown; the port is opened anew
  // only after it.
  if (m_pStartupCheck) {
    m_bNewDocumentAwaitsCheck = true;
  } else {
    OpenPortForNewDocument();
  }
  SetModifiedFlag(false);
  return true;
}

bool CGVZ880Doc::OnOpenDocument(const std::string& path) {
  m_bOpenCancelled = false;
  m_bOpening = true;
  struct OpenEnd {
    bool& opening;
    ~OpenEnd() { opening = false; }
  } openEnd{m_bOpening};
  FinishStartupIdentityCheck();
  // A test run ends after the start-up check, with a file named or without.
  if (m_bRefuseStart) return false;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    const std::uint32_t job = m_State.m_dwJobFlags;
    if ((job & model::kJobCommandLine) && (job & model::kJobWrite)) {
      m_State.m_dwExitBits = model::kExitFileMissing;
      WriteStderrLine("the file to write \"" + path + "\" does not exist; nothing was written");
      return false;
    }
    m_strPathName = path;
    // Nothing was loaded that chose a level, but the program started with this name ran no wizard:
    // from now on "Новый уровень/модификация" runs it, as after any file's load.
    m_State.m_bRunWizard = true;
    return true;
  }
  std::vector<std::uint8_t> bytes;
  LoadStatus status = LoadStatus::kUnreadable;
  try {
    bytes = platform::ReadWholeFile(path);
    status = LoadStatus::kDamaged;  // should the load itself throw
    status = Load(bytes);
  } catch (const std::exception& e) {
    m_strLoadFailure = e.what();
  }
  m_bOpenCancelled = status == LoadStatus::kCancelled;
  if (status != LoadStatus::kLoaded) return ReportOpenFailure(path, status);
  m_strPathName = path;
  SetModifiedFlag(false);
  if (m_State.m_dwModeFlags & model::kModeNewNetParam) {
    RewriteNetworkSettings();
    SaveToCommandLineFile();
    return false;  // the run ends here
  }
  return true;
}

bool CGVZ880Doc::ReportOpenFailure(const std::string& path, LoadStatus status) {
  if (status == LoadStatus::kCancelled) return false;
  std::string reason = m_strLoadFailure;
  if (status == LoadStatus::kBadModification) {
    reason = doc_texts::kBadModification;
  } else if (status == LoadStatus::kDamaged) {
    reason = std::string(doc_texts::kDamagedFile) + path;
  } else if (status == LoadStatus::kUnreadable) {
    // Not damage: the system's own reason tells what to mend (a permission, a wrong name).
    reason = std::string(doc_texts::kUnreadableFile) + m_strLoadFailure;
  }
  const bool unattended =
      (m_State.m_dwJobFlags & model::kJobCommandLine) || (m_State.m_dwModeFlags & model::kModeNewNetParam);
  if (!unattended) {
    ShowBox(reason, platform::PromptIcon::Error);
    return false;
  }
  // On one line of stderr the system's reason says all (it names the file).
  const std::string& lineReason = status == LoadStatus::kUnreadable ? m_strLoadFailure : reason;
  if (m_State.m_dwModeFlags & model::kModeNewNetParam) {
    // The file stays as it is; the run says why it did not rewrite it.
    RecordSaveFailure(m_State, path, "the file did not load: " + lineReason);
    return false;
  }
  if (m_State.m_dwJobFlags & model::kJobWrite) {
    m_State.m_dwExitBits = model::kExitFileMissing;
  } else if (m_Ui.startupFile && m_Ui.startupFile() == path) {
    // The run ends here, before its job began: its caller must not read success.
    m_State.m_dwExitBits = kExitSaveFailed;
  }
  WriteStderrLine("the configuration \"" + path + "\" was not loaded: " + lineReason);
  return false;
}

void CGVZ880Doc::RewriteNetworkSettings() {
  // A setting not given on the command line keeps the value the file holds.
  model::DescBranch* branch = m_Device.m_pNetBranch;
  std::vector<std::pair<std::string, std::string>> kept;
  if (branch) {
    for (const char* name : kNetSettingNames) kept.emplace_back(name, branch->GetValue(name));
  }
  ApplyCommandLineNetSettings(m_State, m_Device);
  if (!branch) return;
  for (const auto& [name, value] : kept) {
    if (branch->GetValue(name) == model::texts::kNoData) branch->SetValue(name, value, false);
  }
}

bool CGVZ880Doc::OnSaveDocument(const std::string& path) {
  try {
    platform::WriteFileAtomically(path, StoreToBytes());
  } catch (const std::exception& e) {
    ShowBox(std::string(doc_texts::kSaveFailed) + path + "\n" + e.what(), platform::PromptIcon::Error);
    return false;
  }
  m_strPathName = path;
  SetModifiedFlag(false);
  return true;
}

void CGVZ880Doc::DeleteContents() {
  m_strObjectNames.fill(doc_texts::kNoName);
  if (m_pMainTree) m_pMainTree->ResetToNoData();
}

void CGVZ880Doc::SetTitle(const std::string& title) {
  const std::string old = m_strTitle;
  if (title != m_strTitle) m_strTitle = title;
  if (!platform::text::EqualsNoCase(title, doc_texts::kNoName) &&
      !platform::text::EqualsNoCase(title, doc_texts::kUntitled) && !old.empty()) {
    UpdateAllViews();
  }
}

// --- the file ---

void CGVZ880Doc::Store(platform::ArchiveWriter& archive) const {
  m_CommonParams.Store(archive);
  for (const std::string& name : m_strObjectNames) archive.WriteString(name);
  archive.WriteI32(m_State.m_nAccessLevel);
  archive.WriteI32(ModificationToStore());
  m_Device.SerializeValues(archive);
}

std::int32_t CGVZ880Doc::ModificationToStore() const {
  // A device that was never asked tells nothing: the configuration keeps its own modification.
  const model::Parameter* reported = m_Device.FindParameter("mod.v", -1);
  if (!reported || !platform::text::ScanDecimal(reported->Value())) {
    return m_nModification >= 0 && m_nModification < kModificationCount ? m_nModification : 0;
  }
  return StoredModificationIndex(reported->Value());
}

std::vector<std::uint8_t> CGVZ880Doc::StoreToBytes() const {
  platform::ArchiveWriter archive;
  Store(archive);
  return archive.Take();
}

LoadStatus CGVZ880Doc::Load(std::span<const std::uint8_t> bytes) {
  // What the load may change, so that a refused file leaves the document as it was.
  const auto names = m_strObjectNames;
  const int level = m_State.m_nAccessLevel;
  const std::int32_t modification = m_nModification;
  platform::ArchiveWriter values;
  m_Device.SerializeValues(values);

  m_strLoadFailure.clear();
  platform::ArchiveReader archive(bytes);
  const LoadStatus status = LoadFromArchive(archive);
  if (status == LoadStatus::kLoaded) {
    if (LoadNeedsStructure()) {
      StopWorkerThreads();
      m_State.m_bRunWizard = false;
      BuildStructure();
      ReloadValuesIntoNewStructure(bytes.subspan(m_nValuesBlockAt));
    } else {
      // What a build does besides the structure, as before: the port opened anew, and the tab the
      // structure opens on, now that the main window exists.
      m_Device.OpenPort();
      ActivateInitialTab();
    }
    // The file chose this level and modification; another one is chosen with the wizard again. A
    // program started with a file ran none, and a switch without it would rebuild the same structure.
    m_State.m_bRunWizard = true;
    m_bStartupStructure = false;
    return status;
  }
  m_strObjectNames = names;
  m_State.m_nAccessLevel = level;
  m_nModification = modification;
  try {
    platform::ArchiveReader restore(values.bytes());
    m_Device.SerializeValues(restore);
  } catch (const std::exception&) {
    // The snapshot was written by this very table a moment ago.
  }
  return status;
}

void CGVZ880Doc::ReloadValuesIntoNewStructure(std::span<const std::uint8_t> valuesBlock) {
  // Which parameters are polled, and which carry an index, is the structure's: the values went into
  // the structure that was there before the load, and one that it polled took none. Read again, they
  // reach the parameters of the file's own structure. The block was read once already, so what it
  // had to say (a count that differs, damaged entries) has been said.
  try {
    platform::ArchiveReader archive(valuesBlock);
    m_Device.SerializeValues(archive);
  } catch (const platform::ArchiveError&) {
    // A build that changed the table keeps what the first reading gave.
  }
}

namespace {

// Whether the values block that follows the head was saved with the standard device's table; the
// archive stays where it is.
bool IsStandardDeviceTable(platform::ArchiveReader archive) { return archive.ReadString() == kParameterTableName; }

}  // namespace

StoredStructure ReadStoredStructure(platform::ArchiveReader& archive, std::array<std::string, kObjectNameCount>& names,
                                    bool silent) {
  StoredStructure stored;
  model::CommonParams common;
  common.CreateParameters();
  common.Load(archive);
  const std::uint32_t version = FileVersionNumber(common.GetValue(model::CommonParams::VersionName()));
  for (std::string& name : names) name = archive.ReadString();
  if (version < kFileVersionWithLevel) return stored;
  std::int32_t level = archive.ReadI32();
  if (silent) level = model::kAccessMiddle;
  if (version >= kFileVersionWithModification) {
    const std::int32_t modification = archive.ReadI32();
    if (modification < 0 || modification >= kModificationCount) {
      stored.badModification = true;
      return stored;
    }
    // The standard device stores no index of its own, but its values are bound to its table: opened
    // as modification 0, whose table is the other one, they would be lost or refused.
    stored.modification = IsStandardDeviceTable(archive) ? kStandardDevice : modification;
    if (modification == 0) level = model::kAccessFull;
  } else if (level == model::kAccessMiddle) {
    level = model::kAccessFull;
  }
  if (level < model::kAccessMinimal || level > model::kAccessFull) level = model::kAccessMinimal;
  stored.level = level;
  return stored;
}

std::optional<StoredStructure> PeekStoredStructure(const std::string& path, bool silent) {
  try {
    const std::vector<std::uint8_t> bytes = platform::ReadWholeFile(path);
    platform::ArchiveReader archive(bytes);
    std::array<std::string, kObjectNameCount> names;
    const StoredStructure stored = ReadStoredStructure(archive, names, silent);
    if (stored.badModification) return std::nullopt;
    return stored;
  } catch (const std::exception&) {
    return std::nullopt;  // the load itself reports what is wrong with the file
  }
}

LoadStatus CGVZ880Doc::LoadFromArchive(platform::ArchiveReader& archive) {
  try {
    const StoredStructure stored =
        ReadStoredStructure(archive, m_strObjectNames, (m_State.m_dwModeFlags & model::kModeSilent) != 0);
    if (stored.badModification) return LoadStatus::kBadModification;
    if (stored.level) {
      const int levelBefore = m_State.m_nAccessLevel;
      const int level = *stored.level;
      if (stored.modification) m_nModification = *stored.modification;
      m_State.m_nAccessLevel = level;
      if (level != model::kAccessMinimal && !CheckLoadPassword(level, levelBefore)) return LoadStatus::kCancelled;
      if (level > levelBefore && (m_State.m_dwJobFlags & model::kJobCommandLine) && m_nLevelBeforeJob < 0) {
        m_nLevelBeforeJob = levelBefore;
      }
    }
    if (m_pMainTree) m_pMainTree->ResetToNoData();
    m_nValuesBlockAt = archive.position();
    const ValuesLoadResult result = m_Device.SerializeValues(archive);
    if (result.currentCount == 0 && result.entriesRead > 0) {
      // Not one value has a place to go: opened, the configuration would show none of them, and saved
      // again it would replace the file with an empty one.
      m_strLoadFailure = doc_texts::kNoTableForValues + m_Device.TableName();
      return LoadStatus::kNoTable;
    }
    if (result.EntriesMissing()) {
      // Written to the device or saved again, the half that is there would pass for the whole.
      m_strLoadFailure = platform::text::Format("the file ends after %u of its %u entries", result.entriesRead,
                                                result.storedCount - result.storedPolledCount);
      return LoadStatus::kDamaged;
    }
    const bool job = (m_State.m_dwJobFlags & model::kJobCommandLine) != 0;
    std::string warning = result.CountDiffers() && !job ? result.CountWarning() : std::string();
    if (const std::string rejected = result.RejectedWarning(); !rejected.empty()) {
      // Unlike a count that differs, this is damage a job must report too (as a line on stderr).
      warning += (warning.empty() ? "" : "\n\n") + rejected;
    }
    if (!warning.empty()) ShowBox(warning, platform::PromptIcon::Warning);
  } catch (const TableMismatchError& e) {
    m_strLoadFailure = e.Message();
    return LoadStatus::kForeignTable;
  } catch (const platform::ArchiveError& e) {
    m_strLoadFailure = e.what();
    return LoadStatus::kDamaged;
  }
  return LoadStatus::kLoaded;
}

bool CGVZ880Doc::CheckLoadPassword(int level, int levelBefore) {
  // A "newnetparam" run is unattended like a job: nobody could type the password.
  if ((m_State.m_dwJobFlags & model::kJobCommandLine) || (m_State.m_dwModeFlags & model::kModeNewNetParam)) return true;
  if (levelBefore >= model::kAccessFull) return true;
  PasswordStore passwords;
  if (passwords.IsEmpty(level)) return true;
  // Without a way to ask, the level cannot be granted.
  if (!m_Ui.askPassword) return false;
  return m_Ui.askPassword([&passwords, level](std::string_view typed) { return passwords.Verify(level, typed); });
}

std::string CGVZ880Doc::ReadJobFailure() const {
  const std::uint32_t bits = m_State.m_dwExitBits;
  if (bits & model::kExitCancelled) return "the read was cancelled";
  // Its values belong to another device: saved, they would pass for this one's configuration.
  if (m_bWrongModelAnswered) return "a device of another model answered";
  if (bits & model::kExitPortFailed) return "the read did not complete: " + PortOpenFailureLine(m_Device.Port());
  // Whatever came after a hang-up is lost: the port gives nothing more, however the link texts read.
  if (const SerialPort::OpenFailure lost = m_Device.Port().LineFailure(); !lost.reason.empty())
    return "the read did not complete: the line of " + PortDescription(lost) + " failed: " + lost.reason;
  if (m_Device.m_bLinkLost) return "the read did not complete: the device stopped answering";
  if (!m_pMainTree || !AnyValueRead(*m_pMainTree)) return "no value was read";
  return {};
}

bool CGVZ880Doc::SaveToCommandLineFile() {
  const std::string& path = m_State.m_strFileArg;
  if (m_State.m_dwJobFlags & model::kJobRead) {
    if (const std::string failure = ReadJobFailure(); !failure.empty()) {
      // The file keeps what it held. The exit code tells why, unless nothing else recorded a cause.
      if ((m_State.m_dwExitBits & kExitCodeBits) == 0) m_State.m_dwExitBits = kExitSaveFailed;
      WriteStderrLine(failure + "; \"" + path + "\" was not written");
      return false;
    }
  }
  if (path.empty()) {
    RecordSaveFailure(m_State, path, "no file was named on the command line");
    return false;
  }
  try {
    platform::WriteFileAtomically(path, StoreToBytes());
  } catch (const std::exception& e) {
    RecordSaveFailure(m_State, path, e.what());
    return false;
  }
  m_strPathName = path;
  return true;
}

bool CGVZ880Doc::EndCommandLineJob() {
  // The job's start ran no wizard, as nobody was there to answer it; the user who now goes on gets
  // it back for "Новый уровень/модификация", which would otherwise rebuild the same structure.
  m_State.m_bRunWizard = true;
  if (m_nLevelBeforeJob < 0) return false;
  const int level = m_nLevelBeforeJob;
  m_nLevelBeforeJob = -1;
  if (m_State.m_nAccessLevel == level) return false;
  m_State.m_nAccessLevel = level;
  StopWorkerThreads();
  m_State.m_bRunWizard = false;
  BuildStructure();
  m_State.m_bRunWizard = true;
  // The views' update may start an exchange at once (a table reads the structure): the threads that
  // carry it out run again first, each only when it is not running.
  m_Device.StartThreads(m_pOperTree.get());
  UpdateAllViews();
  return true;
}

}  // namespace app

// The structure that the access level and the modification choose: the parameter table, the three
// trees bound to the device, the help file and the protocol-file parameter.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <future>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "app/command_ids.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/password_store.h"
#include "link/gzip_input_stream.h"
#include "link/parameter_table.h"
#include "measurement/protocol_archiving.h"
#include "measurement/protocol_names.h"
#include "model/app_state.h"
#include "model/registry_settings.h"
#include "model/tree_build_target.h"
#include "platform/error_text.h"
#include "platform/system.h"
#include "platform/text.h"

namespace app {

// A tree archive inflated, not yet bound to the device's table: the part of a tree's load that
// needs nothing but its file, so that it can run beside the table's load.
struct InflatedTree {
  std::string path;
  bool present = false;  // no archive: no tree
  GzipCheck check = GzipCheck::kSize;
  std::vector<std::uint8_t> records;
};

namespace {

// A tree archive larger than this is no tree the program writes; its stated size is not trusted.
constexpr std::uint32_t kMaxTreeBytes = 64u * 1024u * 1024u;

// File names of a modification's own trees: "gvz880_m01", "gvz880_m03" .. "gvz880_m11".
std::string ModificationTreeBase(int modification) {
  const int number = modification == 0 ? 0 : (modification == 1 ? 1 : modification + 1);
  return platform::text::Format("gvz880_m%02d", number);
}

StructureArchives TreesOf(std::string helpFile, std::string table, const std::string& base) {
  return {std::move(helpFile), std::move(table), base + ".tree.zip", base + ".tree.op.zip", base + ".tree.h.zip"};
}

bool IsSpecialModification(int modification) { return modification >= 0 && modification < kModificationCount; }

// The device as the tree reader sees it.
class DeviceTreeTarget : public model::TreeBuildTarget {
public:
  explicit DeviceTreeTarget(Device& device) : m_Device(device) {}

  int TableSize() const override { return m_Device.ParameterCount(); }
  model::Parameter* TableParameter(int index) override {
    return index >= 0 && index < m_Device.ParameterCount() ? &m_Device.ParameterAt(index) : nullptr;
  }
  bool PlaceInSlot(int table, int row, int slot, model::Parameter& parameter) override {
    // The device numbers its slot tables from 0; a row is object * 120 + element.
    return m_Device.SetBlockParameter(table - 1, 0, row, slot, parameter);
  }
  model::SchemeBlockSet& Blocks() override { return m_Device.m_Blocks; }
  void SetNetBranch(model::DescBranch* branch) override { m_Device.m_pNetBranch = branch; }
  void SetInitTree(model::DescBranch* branch) override { m_Device.m_pInitTree = branch; }

private:
  Device& m_Device;
};

InflatedTree InflateTreeArchive(const std::string& path) {
  InflatedTree tree;
  tree.path = path;
  std::ifstream file;
  if (OpenArchiveFile(file, path) == GzipCheck::kNotAFile) {
    tree.present = true;
    tree.check = GzipCheck::kNotAFile;
    return tree;
  }
  if (!file) return tree;
  tree.present = true;
  const StatedGzipSize size = ReadStatedGzipSize(file);
  // The tree is inflated into one buffer of the size the trailer states, which is only a claim
  // until the data has been checked against the trailer.
  if (size.stated <= kMaxTreeBytes && size.stated <= size.fileSize * kMaxDeflateRatio) {
    tree.records.resize(size.stated);
    GzipInputStream input(15, 4096, 4096, file);
    input.read(reinterpret_cast<char*>(tree.records.data()), static_cast<std::streamsize>(tree.records.size()));
    const auto got = static_cast<std::uint32_t>(input.gcount());
    tree.check = input.ReadTrailer();
    if (tree.check == GzipCheck::kWhole && got != size.stated) tree.check = GzipCheck::kSize;  // raw deflate states nothing
  }
  return tree;
}

InflatedTrees InflateTreeArchives(const std::array<std::string, 3>& paths) {
  return {InflateTreeArchive(paths[0]), InflateTreeArchive(paths[1]), InflateTreeArchive(paths[2])};
}

std::string TodayProtocolFileName() { return measurement::TodayDayFileName(); }

}  // namespace

StructureArchives ArchivesFor(int level, int modification) {
  const bool standard = modification == kStandardDevice;
  if (!standard && !IsSpecialModification(modification)) return {};
  const std::string help = "tooltip.dat";
  switch (level) {
    case model::kAccessMinimal:
      return standard ? TreesOf(help, kParameterTableName, "gvz880_min")
                      : TreesOf(help, kParameterTableNameM, "gvz880_m_min");
    case model::kAccessMiddle:
      if (standard) return {help, {}, {}, {}, {}};
      return TreesOf(help, kParameterTableNameM, modification == 0 ? "gvz880_max" : ModificationTreeBase(modification));
    case model::kAccessFull:
      return standard ? TreesOf(help, kParameterTableName, "gvz880_max")
                      : TreesOf(help, kParameterTableNameM, "gvz880_m_max");
    default:
      return {};
  }
}

std::string LevelCaption(int level, int modification) {
  const bool special = modification != kStandardDevice;
  switch (level) {
    case model::kAccessMinimal:
      return std::string(doc_texts::kLevelMinimal) + (special ? doc_texts::kLevelForModifications : "");
    case model::kAccessMiddle: {
      std::string caption = doc_texts::kLevelMiddle;
      if (special) {
        caption += ": ";
        if (IsSpecialModification(modification)) caption += doc_texts::kModificationNames[modification];
      }
      return caption;
    }
    case model::kAccessFull:
      return std::string(doc_texts::kLevelFull) + (special ? doc_texts::kLevelForModifications : "");
    default:
      return {};
  }
}

std::string CGVZ880Doc::GetLevelCaption() const { return LevelCaption(m_State.m_nAccessLevel, m_nModification); }

bool CGVZ880Doc::SetModification(int index) {
  if (!IsSpecialModification(index) && index != kStandardDevice) return false;
  m_nModification = index;
  return true;
}

void CGVZ880Doc::BuildStructure() {
  m_bStartupStructure = false;
  if (m_bStructureBuilt) DestroyStructure();
  // At start-up, before the main window exists (and whenever they were never made).
  if (!HasMainWindow() || m_CommonParams.ParameterCount() == 0) m_CommonParams.CreateParameters();
  if (!HasMainWindow() || m_Device.m_ProgramSettings.ParameterCount() == 0) {
    m_Device.m_ProgramSettings.CreateParameters();
  }
  m_Device.OpenPort();
  if (m_State.m_bRunWizard) {
    RunStructureWizard();
    if (m_bRefuseStart) return;
  }
  m_bStructureWizardDone = true;

  const std::string dataDir = model::ReadDataDirectory();
  const std::uint32_t job = m_State.m_dwJobFlags;
  if ((job & model::kJobCommandLine) && (job & model::kJobRead) && m_State.m_nAccessLevel != model::kAccessFull) {
    // Raised for the job only: EndCommandLineJob gives the level back.
    if (m_nLevelBeforeJob < 0) m_nLevelBeforeJob = m_State.m_nAccessLevel;
    m_State.m_nAccessLevel = model::kAccessFull;
  }
  if (!IsSpecialModification(m_nModification) && m_nModification != kStandardDevice) m_nModification = 0;
  const int level = m_State.m_nAccessLevel;
  const StructureArchives archives = ArchivesFor(level, m_nModification);
  if (!archives.helpFile.empty()) ReportUnusableDataDirectory(dataDir);
  // The setting may lack its trailing separator.
  auto inData = [&dataDir](const std::string& name) { return platform::system::JoinPath(dataDir, name); };
  if (!archives.helpFile.empty()) m_strTooltipFile = inData(archives.helpFile);
  // The trees are inflated beside the table (they need only their files); they are bound to the
  // table once it is there.
  std::future<InflatedTrees> trees;
  if (!archives.mainTree.empty()) {
    trees = std::async(std::launch::async, InflateTreeArchives,
                       std::array<std::string, 3>{inData(archives.mainTree), inData(archives.operTree),
                                                  inData(archives.extraTree)});
  }
  // A table is inflated only when this structure needs another one than the device holds.
  if (archives.table.empty()) {
    m_Device.EnsureParameterTable();
  } else {
    m_Device.LoadParameterTable(archives.table);
  }
  if (const std::string problem = m_Device.TakeNewTableProblem(); !problem.empty()) ReportDamagedArchive(problem);
  m_strMainTreePath = archives.mainTree.empty() ? std::string() : inData(archives.mainTree);
  if (trees.valid()) InstallTrees(trees.get());
  if (level == model::kAccessFull) m_Device.ArrangeSchemeBlocks();
  m_Device.m_bMasterMode = level == model::kAccessFull;
  ActivateInitialTab();
  m_nStructureLevel = level;
  m_nStructureModification = m_nModification;
  m_bStructureBuilt = true;
}

void CGVZ880Doc::RunStructureWizard() {
  m_bStructureWizardDone = false;
  WizardOutcome outcome;
  if (m_Ui.runWizard) outcome = m_Ui.runWizard(*this);
  // Without a device, and in a silent run, automatic reading stays off, as the main window made it at
  // the start (its menu item cannot even be used without a device).
  const bool deviceUnused = (m_State.m_dwModeFlags & (model::kModeNoDevice | model::kModeSilent)) != 0;
  m_State.m_bAutoRead = outcome.autoRead && !deviceUnused;
  m_State.m_bImmediateWrite = outcome.immediateWrite;
  if (outcome.finished) {
    // The main window took its menu's mode from the wizard of the start; a later wizard's choice
    // would otherwise only reach a value that nothing reads any more.
    if (HasMainWindow()) {
      m_State.m_bMenuImmediateWrite = outcome.immediateWrite;
      SetMenuCheck(cmd::kImmediateWrite, outcome.immediateWrite);
    }
    return;
  }
  if (!HasMainWindow()) {
    m_bRefuseStart = true;
    return;
  }
  m_State.m_nAccessLevel = LoginForLevel(-1);
}

void CGVZ880Doc::ActivateInitialTab() {
  if (!HasMainWindow() || !m_Ui.activateTab) return;
  const int level = m_State.m_nAccessLevel;
  if (m_nModification != kStandardDevice) {
    m_Ui.activateTab(kTabParameterTrees);
  } else if (level == model::kAccessMinimal) {
    m_Ui.activateTab(kTabObject1Table);
  } else if (level == model::kAccessMiddle) {
    m_Ui.activateTab(kTabParameterTrees);
  }
}

void CGVZ880Doc::LoadTrees(const std::string& mainPath, const std::string& operPath, const std::string& extraPath) {
  InstallTrees(InflateTreeArchives({mainPath, operPath, extraPath}));
}

void CGVZ880Doc::InstallTrees(const InflatedTrees& trees) {
  m_pMainTree = TreeOfArchive(trees[0]);
  m_pOperTree = TreeOfArchive(trees[1]);
  m_pExtraTree = TreeOfArchive(trees[2]);

  m_pGraphNodes = {};
  m_Device.m_pNodeBranches = {};
  if (m_pMainTree) {
    m_pGraphNodes[0] = m_pMainTree->FindParameterRecursive("Node", 0, &m_Device.m_pNodeBranches[0]);
    m_pGraphNodes[1] = m_pMainTree->FindParameterRecursive("Node", 10, &m_Device.m_pNodeBranches[1]);
  }

  if (!m_pOperTree) return;
  // Polling moves a parameter's index into its address field; the next structure gets the table's
  // own fields back (DestroyStructure), or a parameter that is no longer polled would keep them.
  std::vector<std::pair<bool, std::int32_t>> before;
  for (const model::Parameter& p : m_Device.Parameters()) before.emplace_back(p.m_bHasIndex, p.m_nAddressOffset);
  m_pOperTree->CreateParameterTimers();
  m_PolledIndexFields.clear();
  for (std::size_t i = 0; i < before.size(); ++i) {
    model::Parameter& p = m_Device.Parameters()[i];
    if (p.m_bHasIndex != before[i].first || p.m_nAddressOffset != before[i].second) {
      m_PolledIndexFields.push_back({&p, before[i].first, before[i].second});
    }
  }
  CreateProtocolFileParameter();
  ArchiveOlderDayLogs();
}

void CGVZ880Doc::CreateProtocolFileParameter() {
  delete m_pProtocolFileParam;
  auto* parameter = new model::Parameter("    ");
  parameter->SetDescription(doc_texts::kProtocolFileDescription);
  parameter->SetValue(TodayProtocolFileName());
  m_pProtocolFileParam = parameter;
  parameter->m_ppSlot = &m_pProtocolFileParam;
}

void CGVZ880Doc::ArchiveOlderDayLogs() {
  const bool window = !(m_State.m_dwJobFlags & model::kJobCommandLine) && m_Ui.archiveWindow;
  bool shown = false;
  const measurement::ArchivingReport report = measurement::ArchiveOlderDayFiles(
      m_strProgramDir, m_pProtocolFileParam ? m_pProtocolFileParam->Value() : "", [&] {
        if (!window) return;
        m_Ui.archiveWindow(true);
        shown = true;
      });
  if (shown) m_Ui.archiveWindow(false);
  ReportDayLogsLeftLoose(report);
}

void ReportDayLogsLeftLoose(const measurement::ArchivingReport& report) {
  for (const auto& problem : report.kept) {
    const std::string line = "gvz880: " + problem.file + " stays unarchived: " + problem.reason + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

std::unique_ptr<model::DescBranch> CGVZ880Doc::LoadTreeArchive(CGVZ880Doc& document, const std::string& path) {
  return document.TreeOfArchive(InflateTreeArchive(path));
}

std::unique_ptr<model::DescBranch> CGVZ880Doc::TreeOfArchive(const InflatedTree& tree) {
  if (!tree.present) return nullptr;
  if (tree.check != GzipCheck::kWhole) {
    ReportDamagedArchive(tree.path + "\n" + GzipCheckText(tree.check));
    return nullptr;
  }
  if (tree.records.empty()) return nullptr;  // a whole archive of nothing: no tree

  auto root = std::make_unique<model::DescBranch>(doc_texts::kRootName, 0, 0, 0, 0);
  DeviceTreeTarget target(m_Device);
  std::size_t position = 0;
  root->BuildFromTree(target, position, tree.records);
  return root;
}

void CGVZ880Doc::ReportDamagedArchive(const std::string& problem) const {
  const std::string text = doc_texts::kDamagedArchive + problem;
  if ((m_State.m_dwJobFlags & model::kJobCommandLine) || (m_State.m_dwModeFlags & model::kModeNewNetParam)) {
    // Nobody is there to read a box; the job's log is.
    std::string line = "gvz880: " + text + "\n";
    std::replace(line.begin(), line.end() - 1, '\n', ' ');
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }
  ShowBox(text, platform::PromptIcon::Error);
}

void CGVZ880Doc::ReportUnusableDataDirectory(const std::string& dataDir) const {
  struct stat st {};
  int err = 0;
  if (::stat(dataDir.c_str(), &st) != 0) {
    err = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    err = ENOTDIR;
  } else if (::access(dataDir.c_str(), R_OK | X_OK) != 0) {
    err = errno;
  }
  if (err == 0) return;
  const std::string text = std::string(doc_texts::kDataDirectoryUnusable) + "\"" + dataDir + "\" (\"datadirectory\"): " +
                           platform::SystemErrorText(err);
  if ((m_State.m_dwJobFlags & model::kJobCommandLine) || (m_State.m_dwModeFlags & model::kModeNewNetParam)) {
    const std::string line = "gvz880: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }
  ShowBox(text, platform::PromptIcon::Error);
}

void CGVZ880Doc::DestroyStructure() {
  if (!m_bStructureBuilt) return;
  if (m_Ui.clearTreeViews) m_Ui.clearTreeViews();
  m_Device.Reset();
  for (const PolledIndexFields& f : m_PolledIndexFields) {
    f.parameter->m_bHasIndex = f.hasIndex;
    f.parameter->m_nAddressOffset = f.addressOffset;
  }
  m_PolledIndexFields.clear();
  m_pMainTree.reset();
  m_pOperTree.reset();
  delete m_pProtocolFileParam;  // its destruction clears the pointer through the slot reference
  m_pProtocolFileParam = nullptr;
  m_pExtraTree.reset();
  m_pGraphNodes = {};
  m_pSelectedBranch = nullptr;
  m_pDescribedParameter = nullptr;
  m_Device.m_pInitTree = nullptr;
  m_bStructureBuilt = false;
}

int CGVZ880Doc::LoginForLevel(int initialLevel) {
  const bool modification = m_nModification != kStandardDevice;
  if (modification && PasswordStore().IsEmpty(model::kAccessMiddle)) return model::kAccessMinimal;
  if (!m_Ui.runLogin) return model::kAccessMinimal;
  const int level = m_Ui.runLogin(initialLevel, modification);
  return level >= model::kAccessMinimal && level <= model::kAccessFull ? level : model::kAccessMinimal;
}

}  // namespace app

// The ".880" file: the layout of every file version, the password check of a load, refused files,
// and the saves of the command-line jobs.

#include <gtest/gtest.h>

#include "platform/support/file_size_limit.h"

#include <filesystem>
#include <sys/stat.h>

#include "app/exit_codes.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/password_store.h"
#include "app/support/doc_fixture.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/parameter.h"
#include "model/registry_settings.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/text.h"

namespace app::testing {
namespace {

using model::theAppState;

std::vector<std::string> Names(std::string_view prefix) {
  std::vector<std::string> names;
  for (int i = 0; i < kObjectNameCount; ++i) names.push_back(std::string(prefix) + std::to_string(i));
  return names;
}

std::uint32_t Key(const model::Parameter& p) {
  return (static_cast<std::uint32_t>(p.m_bHasIndex ? p.m_nLinearIndex : 0xFFFF) << 16) | model::GetHashCode(p.Name());
}

// The values block of the device's table by hand: header and every parameter without a poll timer.
HandBytes& AppendValues(HandBytes& out, const Device& device) {
  int polled = 0;
  for (const auto& p : device.Parameters()) polled += p.HasPollTimer() ? 1 : 0;
  out.Text(device.TableName()).U32(static_cast<std::uint32_t>(device.ParameterCount())).U32(polled);
  for (const auto& p : device.Parameters()) {
    if (!p.HasPollTimer()) out.U32(Key(p)).ParameterLayout(p);
  }
  return out;
}

// Where two files first differ ("" when they are equal), for a readable failure.
std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return {};
  const auto around = [i](const std::vector<std::uint8_t>& v) {
    const std::size_t from = i > 40 ? i - 40 : 0;
    return std::string(v.begin() + static_cast<std::ptrdiff_t>(std::min(from, v.size())),
                       v.begin() + static_cast<std::ptrdiff_t>(std::min(i + 40, v.size())));
  };
  return "offset " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) +
         ": [" + platform::text::Cp1251ToUtf8(around(a)) + "] vs [" + platform::text::Cp1251ToUtf8(around(b)) + "]";
}

class DocumentFileTest : public DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    ui.askPassword = [this](const std::function<bool(std::string_view)>& check) {
      ++passwordPrompts;
      return answerPassword && check(typedPassword);
    };
  }

  // A file of `version` with the optional level and modification fields and a short values block:
  // an entry no parameter has, then "Addr" with `addr`.
  std::vector<std::uint8_t> OldFile(CGVZ880Doc& doc, std::string_view version, std::optional<std::int32_t> level,
                                    std::optional<std::int32_t> modification, const std::string& addr = "20",
                                    const std::string& table = {}) {
    HandBytes file = FileHead(version, Names("obj "));
    if (level) file.I32(*level);
    if (modification) file.I32(*modification);
    Device& device = doc.m_Device;
    // Two entries follow: a saved block has one for every parameter that is not polled, so the rest
    // count as polled (a block with fewer entries than that was cut short).
    file.Text(table.empty() ? device.TableName() : table).U32(device.ParameterCount()).U32(device.ParameterCount() - 2);
    model::Parameter stranger("zzzz");
    stranger.SetValue("stray");
    file.U32(0x7777FFFF).ParameterLayout(stranger);
    model::Parameter* parameter = device.FindParameter("Addr", -1);
    const std::string old = parameter->Value();
    parameter->SetValue(addr);
    file.U32(Key(*parameter)).ParameterLayout(*parameter);
    parameter->SetValue(old);
    return file.bytes();
  }

  int passwordPrompts = 0;
  bool answerPassword = true;
  std::string typedPassword = "gvz880";
};

TEST_F(DocumentFileTest, SavedFileIsTheLayoutOfTheCurrentVersion) {
  auto doc = MakeDoc(model::kAccessFull, 0);
  const auto names = Names("Котёл ");
  for (int i = 0; i < kObjectNameCount; ++i) doc->m_strObjectNames[i] = names[i];
  doc->m_Device.FindParameter("Addr", -1)->SetValue("33");

  struct Case {
    const char* modValue;
    std::int32_t stored;
  };
  doc->m_nModification = 7;
  for (const Case& c : {Case{"5", 4}, Case{"254", 0}, Case{"2", 0}, Case{"11", 10}, Case{model::texts::kNoData, 7}}) {
    doc->m_Device.FindParameter("mod.v", -1)->SetValue(c.modValue);
    HandBytes expected = FileHead(platform::system::ProgramVersion().text, names);
    expected.I32(model::kAccessFull).I32(c.stored);
    AppendValues(expected, doc->m_Device);
    EXPECT_EQ(doc->StoreToBytes(), expected.bytes()) << "mod.v " << c.modValue;
  }
}

TEST_F(DocumentFileTest, EveryVersionBranchLoadsAndSavesAgainIdentically) {
  struct Case {
    const char* version;
    std::optional<std::int32_t> level, modification;
    int expectedLevel;
    int expectedModification;
    bool prompt;
  };
  const Case cases[] = {
      {"1.0.0.5", std::nullopt, std::nullopt, 0, 0, false},  // keeps the current level and modification
      {"1.0.0.6", 0, std::nullopt, 0, 0, false},
      {"1.0.1.1", 1, std::nullopt, 2, 0, true},  // an old middle level is the full one
      {"1.0.1.2", 1, 3, 1, 3, false},            // no middle password: no prompt
      {"1.0.1.2", 1, 0, 2, 0, true},             // modification 0 has the full level
      {"1.0.1.2", 5, 2, 0, 2, false},            // an unknown level is the minimal one
      {"1.0.2.0", 2, 10, 2, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    passwordPrompts = 0;
    auto doc = MakeDoc(model::kAccessMinimal, 0);
    const auto file = OldFile(*doc, c.version, c.level, c.modification);
    ASSERT_EQ(doc->Load(file), LoadStatus::kLoaded) << doc->LoadFailureText();
    EXPECT_EQ(theAppState().m_nAccessLevel, c.expectedLevel);
    EXPECT_EQ(doc->m_nModification, c.expectedModification);
    EXPECT_EQ(passwordPrompts, c.prompt ? 1 : 0);
    EXPECT_EQ(doc->m_strObjectNames[117], "obj 117");
    EXPECT_EQ(doc->m_Device.FindParameter("Addr", -1)->Value(), "20");
    EXPECT_TRUE(doc->StructureBuilt());

    // Modification 0 exists only at the full level: a file of it made at a lower level reopens at the
    // full one (after its password), and from then on round trips are identical.
    const auto first = doc->StoreToBytes();
    ASSERT_EQ(doc->Load(first), LoadStatus::kLoaded);
    const auto second = doc->StoreToBytes();
    if (c.expectedModification != 0 || c.expectedLevel == model::kAccessFull) {
      EXPECT_EQ(FirstDifference(second, first), std::string{});
    }
    ASSERT_EQ(doc->Load(second), LoadStatus::kLoaded);
    EXPECT_EQ(FirstDifference(doc->StoreToBytes(), second), std::string{});
  }
}

TEST_F(DocumentFileTest, PasswordPromptOfALoad) {
  // Already at the full level: no prompt.
  {
    auto doc = MakeDoc(model::kAccessFull, 0);
    EXPECT_EQ(doc->Load(OldFile(*doc, "1.0.1.2", 2, 0)), LoadStatus::kLoaded);
    EXPECT_EQ(passwordPrompts, 0);
  }
  // An empty full-level password is no password.
  {
    auto doc = MakeDoc(model::kAccessMinimal, 0);
    ASSERT_TRUE(PasswordStore().Change(model::kAccessFull, ""));
    EXPECT_EQ(doc->Load(OldFile(*doc, "1.0.1.2", 2, 0)), LoadStatus::kLoaded);
    EXPECT_EQ(passwordPrompts, 0);
    ASSERT_TRUE(PasswordStore().Change(model::kAccessFull, "gvz880"));
  }
  // Cancelled: the level, the modification, the names and the values stay, the open fails.
  {
    auto doc = MakeDoc(model::kAccessMinimal, 4);
    doc->m_Device.FindParameter("Addr", -1)->SetValue("44");
    answerPassword = false;
    EXPECT_EQ(doc->Load(OldFile(*doc, "1.0.1.2", 1, 0)), LoadStatus::kCancelled);
    EXPECT_EQ(passwordPrompts, 1);
    EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessMinimal);
    EXPECT_EQ(doc->m_nModification, 4);
    EXPECT_EQ(doc->m_strObjectNames[0], doc_texts::kNoName);
    EXPECT_EQ(doc->m_Device.FindParameter("Addr", -1)->Value(), "44");
  }
  // A wrong password is no password: the same as cancelling.
  {
    auto doc = MakeDoc(model::kAccessMinimal, 0);
    answerPassword = true;
    typedPassword = "GVZ880";
    EXPECT_EQ(doc->Load(OldFile(*doc, "1.0.1.2", 2, 0)), LoadStatus::kCancelled);
    EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessMinimal);
  }
}

TEST_F(DocumentFileTest, JobsLoadWithoutPromptAndSilentRunsAtTheMiddleLevel) {
  theAppState().m_dwJobFlags = model::kJobCommandLine | model::kJobWrite;
  auto doc = MakeDoc(model::kAccessMinimal, 0);
  EXPECT_EQ(doc->Load(OldFile(*doc, "1.0.1.2", 2, 3)), LoadStatus::kLoaded);
  EXPECT_EQ(passwordPrompts, 0);
  EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessFull);

  theAppState().m_dwModeFlags |= model::kModeSilent;
  EXPECT_EQ(doc->Load(OldFile(*doc, "1.0.1.2", 2, 3)), LoadStatus::kLoaded);
  EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessMiddle);
}

TEST_F(DocumentFileTest, RefusedFilesLeaveTheDocumentAsItWas) {
  auto doc = MakeDoc(model::kAccessMinimal, 0);
  doc->m_strObjectNames[5] = "before";
  doc->m_Device.FindParameter("Addr", -1)->SetValue("44");
  const auto good = OldFile(*doc, "1.0.1.2", 0, 6);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    LoadStatus status;
  };
  std::vector<Case> cases;
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, good.size() / 3, good.size() - 5}) {
    cases.push_back({"cut", std::vector<std::uint8_t>(good.begin(), good.begin() + cut), LoadStatus::kDamaged});
  }
  {
    // Cut just before the last entry: every length is whole, only the count of entries tells.
    const auto saved = doc->StoreToBytes();
    const model::Parameter& last = doc->m_Device.ParameterAt(doc->m_Device.ParameterCount() - 1);
    EXPECT_FALSE(last.HasPollTimer());
    platform::ArchiveWriter entry;
    entry.WriteU32(0);
    last.Store(entry);
    const std::size_t cut = saved.size() - entry.bytes().size();
    cases.push_back({"cut between two entries", std::vector<std::uint8_t>(saved.begin(), saved.begin() + cut),
                     LoadStatus::kDamaged});
  }
  cases.push_back({"table name in other case", OldFile(*doc, "1.0.1.2", 0, 6, "20", "PARAMETERS_M.ZIP"),
                   LoadStatus::kForeignTable});
  cases.push_back({"modification 11", OldFile(*doc, "1.0.1.2", 0, 11), LoadStatus::kBadModification});
  cases.push_back({"modification -1", OldFile(*doc, "1.0.1.2", 0, -1), LoadStatus::kBadModification});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(doc->Load(c.bytes), c.status);
    EXPECT_EQ(doc->m_strObjectNames[5], "before");
    EXPECT_EQ(doc->m_nModification, 0);
    EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessMinimal);
    EXPECT_EQ(doc->m_Device.FindParameter("Addr", -1)->Value(), "44");
  }
  EXPECT_TRUE((*prompt)->asked().empty());
}

TEST_F(DocumentFileTest, RefusedOpenIsReportedOnlyOutsideJobs) {
  auto doc = MakeDoc(model::kAccessMinimal, 0);
  const std::string path = dir() + "/foreign.880";
  const auto foreign = OldFile(*doc, "1.0.1.2", 0, 0, "20", "other.zip");
  WriteFile(path, std::string(foreign.begin(), foreign.end()));

  EXPECT_FALSE(doc->OnOpenDocument(path));
  ASSERT_EQ((*prompt)->asked().size(), 1u);
  EXPECT_NE((*prompt)->asked()[0].text.find("other.zip"), std::string::npos);
  EXPECT_EQ((*prompt)->asked()[0].icon, platform::PromptIcon::Error);

  theAppState().m_dwJobFlags = model::kJobCommandLine | model::kJobWrite;
  theAppState().m_dwExitBits = 0;
  EXPECT_FALSE(doc->OnOpenDocument(path));
  EXPECT_EQ((*prompt)->asked().size(), 1u);  // no box in a job
  EXPECT_EQ(theAppState().m_dwExitBits.load(), model::kExitFileMissing);
  EXPECT_NE(doc->GetPathName(), path);

  // Any other job named the file at its start and ends there without its work: its caller must not
  // read success. A file opened later in the run leaves the job's outcome alone.
  struct Case {
    const char* what;
    std::uint32_t job;
    bool atStart;
    int exitCode;
  };
  for (const Case& c : {Case{"a write job", model::kJobWrite, true, 200},
                        Case{"a calibration job", model::kJobCalibrate, true, 204},
                        Case{"a job that only closes", model::kJobClose, true, 204},
                        Case{"an aply job", model::kJobAply | model::kJobNetSettings, true, 204},
                        Case{"a calibration job, a file opened later", model::kJobCalibrate, false, 0}}) {
    SCOPED_TRACE(c.what);
    theAppState().m_dwJobFlags = model::kJobCommandLine | c.job;
    theAppState().m_dwExitBits = 0;
    if (c.atStart) doc->Ui().startupFile = [&path] { return path; };
    EXPECT_FALSE(doc->OnOpenDocument(path));
    doc->Ui().startupFile = nullptr;
    EXPECT_EQ((*prompt)->asked().size(), 1u);
    EXPECT_EQ(ExitCodeFor(theAppState(), [] { return 0; }), c.exitCode);
  }
}

TEST_F(DocumentFileTest, AFileDoesNotOpenIntoAStructureWithoutItsParameterTable) {
  const std::string path = dir() + "/good.880";
  {
    auto saved = MakeDoc(model::kAccessFull, 0);
    saved->m_Device.FindParameter("Addr", -1)->SetValue("55");
    ASSERT_TRUE(saved->OnSaveDocument(path));
  }
  const std::vector<std::uint8_t> good = ReadBytes(path);
  // The data directory without the modifications' table: the trees hold no parameter.
  const std::string data = dir() + "/data";
  std::filesystem::copy(GVZ_TEST_DATA_DIR, data, std::filesystem::copy_options::recursive);
  ASSERT_TRUE(std::filesystem::remove(data + "/parameters_m.zip"));
  model::WriteRegistryString("datadirectory", data + "/");
  auto doc = MakeDoc(model::kAccessFull, 0);
  ASSERT_EQ(doc->m_Device.ParameterCount(), 0);

  EXPECT_FALSE(doc->OnOpenDocument(path));
  ASSERT_EQ((*prompt)->asked().size(), 1u);
  EXPECT_EQ((*prompt)->asked()[0].text, std::string(doc_texts::kNoTableForValues) + "parameters_m.zip");
  EXPECT_EQ((*prompt)->asked()[0].icon, platform::PromptIcon::Error);
  EXPECT_NE(doc->GetPathName(), path);
  EXPECT_EQ(ReadBytes(path), good);
}

TEST_F(DocumentFileTest, MissingFile) {
  auto doc = MakeDoc(model::kAccessMinimal, 0);
  doc->m_strObjectNames[0] = "kept";
  const std::string path = dir() + "/none.880";
  EXPECT_TRUE(doc->OnOpenDocument(path));
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->m_strObjectNames[0], "kept");

  theAppState().m_dwJobFlags = model::kJobCommandLine | model::kJobWrite;
  EXPECT_FALSE(doc->OnOpenDocument(path));
  EXPECT_EQ(theAppState().m_dwExitBits.load(), model::kExitFileMissing);
}

TEST_F(DocumentFileTest, SavesReplaceTheFileWhole) {
  auto doc = MakeDoc(model::kAccessFull, 0);
  const std::string path = dir() + "/saved.880";
  ASSERT_TRUE(doc->OnSaveDocument(path));
  EXPECT_EQ(ReadBytes(path), doc->StoreToBytes());
  EXPECT_FALSE(doc->IsModified());

  // Reopened, it is the same configuration.
  doc->m_Device.FindParameter("Addr", -1)->SetValue("77");
  ASSERT_TRUE(doc->OnSaveDocument(path));
  doc->m_Device.FindParameter("Addr", -1)->SetValue("1");
  ASSERT_TRUE(doc->OnOpenDocument(path));
  EXPECT_EQ(doc->m_Device.FindParameter("Addr", -1)->Value(), "77");
  EXPECT_EQ(ReadBytes(path), doc->StoreToBytes());
}

// The system's cause of a refused save or open reaches the box in Russian, with its number; the
// document is not taken for saved.
TEST_F(DocumentFileTest, ASaveOrOpenThatTheSystemRefusesTellsWhyInRussian) {
  const std::string plain = dir() + "/plain";
  WriteFile(plain, "x");
  const std::string underFile = plain + "/doc.880";
  const std::string full = dir() + "/full.880";
  const struct {
    const char* what;
    std::string path;
    rlim_t sizeLimit;
    std::string told;
  } saves[] = {
      {"a file where a folder is expected", underFile, RLIM_INFINITY,
       std::string(doc_texts::kSaveFailed) + underFile + "\nНе удалось создать временный файл для \"" + underFile +
           "\": Не является каталогом (код 20)"},
      {"a disk that fills up", full, 4096,
       std::string(doc_texts::kSaveFailed) + full + "\nНе удалось записать \"" + full + "\": Файл слишком велик (код 27)"},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(c.what);
    auto doc = MakeDoc(model::kAccessFull, 0);
    doc->SetModifiedFlag(true);
    prompt.reset();
    prompt = std::make_unique<ScriptedPromptScope>();
    bool saved = true;
    {
      platform::testing::FileSizeLimit limit(c.sizeLimit);
      ASSERT_TRUE(limit.ok());
      saved = doc->OnSaveDocument(c.path);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(doc->GetPathName(), c.path);
    ASSERT_EQ((*prompt)->asked().size(), 1u);
    EXPECT_EQ((*prompt)->asked()[0].text, c.told);
    EXPECT_EQ((*prompt)->asked()[0].icon, platform::PromptIcon::Error);
    EXPECT_FALSE(std::filesystem::exists(full));
  }

  auto doc = MakeDoc(model::kAccessFull, 0);
  prompt.reset();
  prompt = std::make_unique<ScriptedPromptScope>();
  const std::string folder = dir() + "/folder.880";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  EXPECT_FALSE(doc->OnOpenDocument(folder));
  ASSERT_EQ((*prompt)->asked().size(), 1u);
  EXPECT_EQ((*prompt)->asked()[0].text, std::string(doc_texts::kUnreadableFile) + "Не удалось прочитать \"" + folder +
                                            "\": Является каталогом (код 21)");
}

TEST_F(DocumentFileTest, CommandLineSaveFailsLoudlyAndKeepsTheOldFile) {
  auto doc = MakeDoc(model::kAccessFull, 0);
  model::AppState& state = theAppState();
  const std::string path = dir() + "/job.880";
  WriteFile(path, "old contents");

  // A read job whose read did not complete leaves the file alone.
  state.m_dwJobFlags = model::kJobCommandLine | model::kJobRead;
  state.m_strFileArg = path;
  state.m_dwExitBits = model::kExitCancelled;
  EXPECT_FALSE(doc->SaveToCommandLineFile());
  EXPECT_EQ(ReadFile(path), "old contents");
  EXPECT_EQ(state.m_dwExitBits.load(), model::kExitCancelled);

  // A read that read no value leaves it alone too, and says so with 204 when nothing else did.
  state.m_dwExitBits = 0;
  EXPECT_FALSE(doc->SaveToCommandLineFile());
  EXPECT_EQ(ExitCodeFor(state, {}), 204);
  EXPECT_EQ(ReadFile(path), "old contents");
  model::Parameter* read = doc->m_pMainTree->FindParameterRecursive("F.tim", 3);
  ASSERT_NE(read, nullptr);
  read->SetValue("77");  // what the read stored

  // A folder that cannot be written: exit code 204, the old file stays.
  state.m_dwExitBits = 0;
  state.m_strFileArg = dir() + "/no-such-folder/job.880";
  EXPECT_FALSE(doc->SaveToCommandLineFile());
  EXPECT_EQ(ExitCodeFor(state, {}), 204);
  EXPECT_EQ(ReadFile(path), "old contents");
  state.m_strFileArg = path;

  state.m_dwExitBits = 0;
  EXPECT_TRUE(doc->SaveToCommandLineFile());
  EXPECT_EQ(ReadBytes(path), doc->StoreToBytes());
  EXPECT_EQ(doc->GetPathName(), path);
}

TEST_F(DocumentFileTest, NewNetParamKeepsSettingsNotGivenAndNeverRewritesARefusedFile) {
  auto doc = MakeDoc(model::kAccessFull, 0);
  ASSERT_NE(doc->m_Device.m_pNetBranch, nullptr);
  model::DescBranch& net = *doc->m_Device.m_pNetBranch;
  net.SetValue("Addr", "20", false);
  net.SetValue("bPS", "9600", false);
  const std::string path = dir() + "/net.880";
  ASSERT_TRUE(doc->OnSaveDocument(path));

  model::AppState& state = theAppState();
  state.m_dwModeFlags |= model::kModeNewNetParam;
  state.m_strFileArg = path;
  state.m_nBaud = 19200;
  net.SetValue("Addr", "1", false);
  EXPECT_FALSE(doc->OnOpenDocument(path));  // the run ends after the rewrite
  ASSERT_TRUE(doc->Load(ReadBytes(path)) == LoadStatus::kLoaded);
  EXPECT_EQ(doc->m_Device.m_pNetBranch->GetValue("bPS"), "19200");
  EXPECT_EQ(doc->m_Device.m_pNetBranch->GetValue("Addr"), "20");

  const std::string damaged = dir() + "/damaged.880";
  WriteFile(damaged, "not a configuration");
  state.m_strFileArg = damaged;
  EXPECT_FALSE(doc->OnOpenDocument(damaged));
  EXPECT_EQ(ReadFile(damaged), "not a configuration");
  EXPECT_EQ(ExitCodeFor(state, {}), 204);
  EXPECT_TRUE((*prompt)->asked().empty());
}

TEST(FileVersionTest, DottedTextToNumber) {
  EXPECT_EQ(FileVersionNumber("1.0.1.5"), 0x01000105u);
  EXPECT_EQ(FileVersionNumber("1.0.0.6"), kFileVersionWithLevel);
  EXPECT_EQ(FileVersionNumber("1.0"), 0x01000000u);
  EXPECT_EQ(FileVersionNumber(model::texts::kNoData), 0u);
  EXPECT_EQ(StoredModificationIndex("3"), 2);
  EXPECT_EQ(StoredModificationIndex("254"), 0);
  EXPECT_EQ(StoredModificationIndex("x"), 0);
}

namespace startup {

int ParameterCount(const model::DescBranch& branch) {
  int count = static_cast<int>(branch.Parameters().size());
  for (const auto& sub : branch.SubBranches()) count += sub ? ParameterCount(*sub) : 0;
  return count;
}

}  // namespace startup

TEST_F(DocumentFileTest, AStartUpFileHasItsStructureBuiltOnceAndOnlyItsLoadGrantsItsLevel) {
  // A file of the middle level for modification 3, whose tree differs from the minimal level's.
  const std::string path = dir() + "/middle.880";
  int treeCount = 0;
  {
    auto saved = MakeDoc(model::kAccessMiddle, 3);
    ASSERT_TRUE(saved->m_pMainTree);
    treeCount = startup::ParameterCount(*saved->m_pMainTree);
    saved->m_Device.FindParameter("Addr", -1)->SetValue("55");
    ASSERT_TRUE(saved->OnSaveDocument(path));
  }
  ASSERT_TRUE(PasswordStore().Change(model::kAccessMiddle, typedPassword));
  struct Case {
    const char* what;
    bool answer;
    bool opens;
  };
  for (const Case& c : {Case{"password given", true, true}, Case{"password refused", false, false}}) {
    SCOPED_TRACE(c.what);
    answerPassword = c.answer;
    passwordPrompts = 0;
    int structuresFreed = 0;
    ui.clearTreeViews = [&structuresFreed] { ++structuresFreed; };
    ui.startupFile = [&path] { return path; };
    auto doc = MakeDoc(model::kAccessMinimal, 0);
    ui.startupFile = nullptr;
    ASSERT_TRUE(doc->m_pMainTree);
    EXPECT_EQ(startup::ParameterCount(*doc->m_pMainTree), treeCount);
    // Built for the file, but the level is still the one before its load.
    EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessMinimal);

    EXPECT_EQ(doc->OnOpenDocument(path), c.opens);
    EXPECT_EQ(passwordPrompts, 1);
    EXPECT_EQ(structuresFreed, 0);
    if (c.opens) {
      EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessMiddle);
      EXPECT_EQ(doc->m_nModification, 3);
      EXPECT_EQ(doc->m_Device.FindParameter("Addr", -1)->Value(), "55");
    } else {
      EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessMinimal);
      EXPECT_EQ(doc->m_nModification, 0);
    }
  }
}

TEST_F(DocumentFileTest, AFileOpenedAfterTheStartUpBuildsItsStructure) {
  const std::string path = dir() + "/full.880";
  {
    auto saved = MakeDoc(model::kAccessFull, 0);
    ASSERT_TRUE(saved->OnSaveDocument(path));
  }
  int structuresFreed = 0;
  ui.clearTreeViews = [&structuresFreed] { ++structuresFreed; };
  ui.startupFile = [&path] { return path; };
  auto doc = MakeDoc(model::kAccessFull, 0);
  ui.startupFile = nullptr;
  ASSERT_TRUE(doc->OnOpenDocument(path));
  EXPECT_EQ(structuresFreed, 0);
  // The same file again, now as any later open: its load builds the structure anew.
  ASSERT_TRUE(doc->OnOpenDocument(path));
  EXPECT_EQ(structuresFreed, 1);
}

TEST_F(DocumentFileTest, AfterAFileWasOpenedTheNextLevelSwitchRunsTheWizard) {
  // A program started with a file, or with a job, runs no wizard for its first structure; once that
  // is built, the wizard is back, or "Новый уровень/модификация" would rebuild the same level and
  // modification and only throw the configuration away.
  const std::string path = dir() + "/full.880";
  const std::string missing = dir() + "/not-yet-saved.880";
  {
    auto saved = MakeDoc(model::kAccessFull, 0);
    ASSERT_TRUE(saved->OnSaveDocument(path));
  }
  enum class Start { kFileNamed, kFileOpenedLater, kMissingFileNamed, kReadJob };
  struct Case {
    const char* what;
    Start start;
  };
  for (const Case& c : {Case{"named at start-up", Start::kFileNamed},
                        Case{"opened later", Start::kFileOpenedLater},
                        Case{"named at start-up, not there yet", Start::kMissingFileNamed},
                        Case{"after a read job that left the program open", Start::kReadJob}}) {
    SCOPED_TRACE(c.what);
    model::AppState& state = theAppState();
    if (c.start == Start::kFileNamed) ui.startupFile = [&path] { return path; };
    if (c.start == Start::kMissingFileNamed) ui.startupFile = [&missing] { return missing; };
    if (c.start == Start::kReadJob) state.m_dwJobFlags = model::kJobCommandLine | model::kJobRead;
    auto doc = MakeDoc(model::kAccessMinimal, 0);
    ui.startupFile = nullptr;
    ASSERT_FALSE(state.m_bRunWizard);
    switch (c.start) {
      case Start::kFileNamed:
      case Start::kFileOpenedLater:
        ASSERT_TRUE(doc->OnOpenDocument(path)) << doc->LoadFailureText();
        break;
      case Start::kMissingFileNamed:
        ASSERT_TRUE(doc->OnOpenDocument(missing));
        break;
      case Start::kReadJob:
        ASSERT_EQ(state.m_nAccessLevel, model::kAccessFull);
        state.m_dwJobFlags = 0;  // the job has ended; the program goes on interactively
        ASSERT_TRUE(doc->EndCommandLineJob());
        ASSERT_EQ(state.m_nAccessLevel, model::kAccessMinimal);
        break;
    }
    int wizardRuns = 0;
    doc->Ui().runWizard = [&wizardRuns](CGVZ880Doc& d) {
      ++wizardRuns;
      d.SetModification(6);
      return WizardOutcome{true, true, false};
    };
    (*prompt)->QueueAnswer(platform::IDYES);
    EXPECT_TRUE(doc->OnNewLevel());
    EXPECT_EQ(wizardRuns, 1);
    EXPECT_EQ(doc->m_nModification, 6);
    doc.reset();
    state.m_bRunWizard = false;
  }
}

TEST_F(DocumentFileTest, AStandardDeviceFileReopensAsTheStandardDeviceWithItsValues) {
  // The standard device's values are bound to its own table: opened as modification 0, whose table
  // is the other one, they would be lost or refused. Its file stores index 0, which opens at the full
  // level.
  struct Case {
    const char* what;
    int level;
    bool atStartUp;
  };
  for (const Case& c : {Case{"full level, in a document of the standard device", model::kAccessFull, false},
                        Case{"full level, named at start-up", model::kAccessFull, true},
                        Case{"minimal level, in a document of the standard device", model::kAccessMinimal, false},
                        Case{"minimal level, named at start-up", model::kAccessMinimal, true}}) {
    SCOPED_TRACE(c.what);
    const std::string path = dir() + "/standard.880";
    {
      auto saved = MakeDoc(c.level, kStandardDevice);
      ASSERT_EQ(saved->m_Device.TableName(), kParameterTableName);
      saved->m_Device.FindParameter("Addr", -1)->SetValue("55");
      ASSERT_TRUE(saved->OnSaveDocument(path));
    }
    if (c.atStartUp) ui.startupFile = [&path] { return path; };
    auto doc = c.atStartUp ? MakeDoc(model::kAccessMinimal, 0) : MakeDoc(c.level, kStandardDevice);
    ui.startupFile = nullptr;
    ASSERT_TRUE(doc->OnOpenDocument(path)) << doc->LoadFailureText();
    EXPECT_EQ(doc->m_nModification, kStandardDevice);
    EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessFull);
    EXPECT_EQ(doc->m_Device.TableName(), kParameterTableName);
    EXPECT_EQ(doc->m_Device.FindParameter("Addr", -1)->Value(), "55");
    EXPECT_TRUE(doc->StructureBuilt());
    EXPECT_TRUE(doc->m_pMainTree);
  }
}

// The program records itself under the devices' key when the document is made: the description once,
// and a question before another configurator that is registered gives its place to this one.
TEST_F(DocumentFileTest, TheStartRegistersTheProgramAndAsksBeforeReplacingAnotherOne) {
  const std::string key(platform::kDevicesKey);
  const std::string running = platform::system::ProgramPath();
  const std::string other = dir() + "/other-gvz880";
  WriteFile(other, "a program");
  struct Case {
    const char* what;
    std::optional<std::string> registered;
    int answer;  // 0: no question is asked
    std::optional<std::string> after;
  };
  const std::string quotedOther = "\"" + other + "\"";
  const std::string quotedRunning = "\"" + running + "\"";
  for (const Case& c : {Case{"nothing registered: nothing is written", std::nullopt, 0, std::nullopt},
                        Case{"this program", quotedRunning, 0, quotedRunning},
                        Case{"a program that is gone", "\"" + dir() + "/gone\"", 0, "\"" + dir() + "/gone\""},
                        Case{"another one, kept", quotedOther, platform::IDNO, quotedOther},
                        Case{"another one, replaced", other, platform::IDYES, quotedRunning}}) {
    SCOPED_TRACE(c.what);
    platform::Settings::Instance().Delete(key, "application");
    if (c.registered) {
      ASSERT_TRUE(model::WriteRegistryStringAt(key, *c.registered, "application"));
    }
    const std::size_t asked = (*prompt)->asked().size();
    if (c.answer) (*prompt)->QueueAnswer(c.answer);
    MakeDoc();
    const auto boxes = (*prompt)->asked();
    ASSERT_EQ(boxes.size(), asked + (c.answer ? 1 : 0));
    if (c.answer) {
      EXPECT_EQ(boxes.back().text, std::string(doc_texts::kOtherCopyStart) + quotedRunning +
                                       doc_texts::kOtherCopyMiddle + quotedOther + doc_texts::kOtherCopyEnd);
      EXPECT_EQ(boxes.back().buttons, platform::PromptButtons::YesNo);
      EXPECT_EQ(boxes.back().icon, platform::PromptIcon::Question);
    }
    std::string value;
    EXPECT_EQ(model::ReadRegistryStringAt(value, key, "application"), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(value, *c.after);
    }
    ASSERT_TRUE(model::ReadRegistryStringAt(value, key, "description"));
    EXPECT_EQ(value, "GVZ880");
  }
}

// What a parameter is (polled or not) belongs to the structure: a file of the middle level of
// modification 5 holds the measured values of its inputs 4 to 6 as parameters of their own, which a
// full-level session of modification 0 polls. Opened there, the file rebuilds its own structure, and
// the values come back into it.
TEST_F(DocumentFileTest, ValuesComeBackThatTheSessionBeforeTheLoadPolled) {
  std::vector<bool> polledInSession;
  {
    const auto session = MakeDoc(model::kAccessFull, 0);
    for (const auto& p : session->m_Device.Parameters()) polledInSession.push_back(p.HasPollTimer());
  }
  std::vector<std::uint8_t> file;
  struct Expected {
    std::size_t at;
    std::string value, status;
  };
  std::vector<Expected> expected;
  {
    auto saved = MakeDoc(model::kAccessMiddle, 5);
    auto& parameters = saved->m_Device.Parameters();
    ASSERT_EQ(parameters.size(), polledInSession.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      model::Parameter& p = parameters[i];
      if (p.HasPollTimer() || !polledInSession[i]) continue;
      const auto items = model::EnumerationItems(p.Type());
      std::string value = expected.size() % 2 ? "-12.250" : "0.500";
      if (p.Kind() == model::ValueKind::Enumeration) value = items[expected.size() % items.size()];
      const std::string status = expected.size() % 3 ? "" : "Обрыв датчика.";
      p.SetValue(value);
      p.SetStatus(status);
      expected.push_back({i, value, status});
    }
    ASSERT_GE(expected.size(), 6u);
    file = saved->StoreToBytes();
  }
  // Another run of the program, at the full level.
  auto doc = MakeDoc(model::kAccessFull, 0);
  ASSERT_EQ(doc->Load(file), LoadStatus::kLoaded) << doc->LoadFailureText();
  EXPECT_EQ(theAppState().m_nAccessLevel, model::kAccessMiddle);
  EXPECT_EQ(doc->m_nModification, 5);
  for (const Expected& e : expected) {
    const model::Parameter& p = doc->m_Device.Parameters()[e.at];
    SCOPED_TRACE(p.Name() + ":" + std::to_string(p.m_nLinearIndex));
    EXPECT_FALSE(p.HasPollTimer());
    EXPECT_EQ(p.Value(), e.value);
    EXPECT_EQ(p.Status(), e.status);
  }
  // Saved again, it is the file that was opened.
  EXPECT_EQ(FirstDifference(doc->StoreToBytes(), file), std::string{});
}

}  // namespace
}  // namespace app::testing

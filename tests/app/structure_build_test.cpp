// The structure build: the archives by level and modification, the whole demo data directory for
// every level and modification, damaged tree and table archives, the wizard's and the login's part,
// the level captions, and the read job's level.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/password_store.h"
#include "app/support/doc_fixture.h"
#include "link/gzip_input_stream.h"
#include "model/app_state.h"
#include "model/registry_settings.h"

namespace app::testing {
namespace {

using model::theAppState;

// Pins the archive names for each pairing of level and modification. The standard device reads
// parameters.zip and the modifications parameters_m.zip. Level 1 has a tree per modification, for
// example index 9 takes gvz880_m10 and index 10 takes gvz880_m11, whereas at levels 0 and 2 the
// listed modifications take the _m_min and _m_max trees. Level 1 with the standard device has no
// archives at all.
TEST(ArchivesForTest, ChoiceByLevelAndModification) {
  struct Case {
    int level, modification;
    const char* table;
    const char* mainTree;
  };
  const Case cases[] = {
      {0, kStandardDevice, "parameters.zip", "gvz880_min.tree.zip"},
      {1, kStandardDevice, "", ""},
      {2, kStandardDevice, "parameters.zip", "gvz880_max.tree.zip"},
      {0, 4, "parameters_m.zip", "gvz880_m_min.tree.zip"},
      {1, 0, "parameters_m.zip", "gvz880_max.tree.zip"},
      {1, 1, "parameters_m.zip", "gvz880_m01.tree.zip"},
      {1, 2, "parameters_m.zip", "gvz880_m03.tree.zip"},
      {1, 9, "parameters_m.zip", "gvz880_m10.tree.zip"},
      {1, 10, "parameters_m.zip", "gvz880_m11.tree.zip"},
      {2, 7, "parameters_m.zip", "gvz880_m_max.tree.zip"},
      {3, 0, "", ""},
      {1, 11, "", ""},
      {1, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.modification));
    const StructureArchives a = ArchivesFor(c.level, c.modification);
    EXPECT_EQ(a.table, c.table);
    EXPECT_EQ(a.mainTree, c.mainTree);
    if (*c.mainTree) {
      // Cuts the nine characters of ".tree.zip", so "gvz880_m01.tree.zip" leaves "gvz880_m01" and
      // the operative tree is expected as "gvz880_m01.tree.op.zip".
      const std::string base = std::string(c.mainTree).substr(0, std::string(c.mainTree).size() - 9);
      EXPECT_EQ(a.operTree, base + ".tree.op.zip");
      EXPECT_EQ(a.extraTree, base + ".tree.h.zip");
    }
    // The help file depends only on whether level and modification are in range, not on whether
    // there are archives: level 1 with the standard device has no table but still gets
    // tooltip.dat, while modification 11 gets nothing.
    const bool known = (c.level >= 0 && c.level <= 2) && (c.modification == kStandardDevice ||
                                                          (c.modification >= 0 && c.modification <= 10));
    EXPECT_EQ(a.helpFile, known ? "tooltip.dat" : "");
  }
}

// The modification number shown at level 1 counts from one, so index 2 reads as №3. Levels 0 and 2
// say only that it is a private modification, and an unknown level such as 7 gives an empty
// caption.
TEST(LevelCaptionTest, ByLevelAndModification) {
  EXPECT_EQ(LevelCaption(0, kStandardDevice), ": минимальный уровень доступа");
  EXPECT_EQ(LevelCaption(0, 3), ": минимальный уровень доступа (для частных модификаций)");
  EXPECT_EQ(LevelCaption(1, 2), ": средний уровень доступа : Модификация №3");
  EXPECT_EQ(LevelCaption(1, kStandardDevice), ": средний уровень доступа ");
  EXPECT_EQ(LevelCaption(2, 0), ": максимальный уровень доступа (для частных модификаций)");
  EXPECT_EQ(LevelCaption(2, kStandardDevice), ": максимальный уровень доступа");
  EXPECT_EQ(LevelCaption(7, 0), "");
}

class StructureBuildTest : public DocTest {};

// One document is rebuilt through every pairing, so each build must also replace whatever the
// previous one left. For example, after level 0 has loaded its trees, level 1 with the standard
// device has to end with null tree pointers.
TEST_F(StructureBuildTest, WholeDemoDataForEveryLevelAndModification) {
  std::vector<int> modifications{kStandardDevice};
  for (int m = 0; m < kModificationCount; ++m) modifications.push_back(m);
  char today[32];
  const std::time_t now = std::time(nullptr);
  // The expected day log name is day-month-year in local time, for example 05-03-2024.log.
  std::strftime(today, sizeof today, "%d-%m-%Y.log", std::localtime(&now));

  auto doc = MakeDoc(0, 0);
  for (int level = 0; level <= 2; ++level) {
    for (int m : modifications) {
      SCOPED_TRACE(std::to_string(level) + "/" + std::to_string(m));
      ASSERT_TRUE(doc->SetModification(m));
      // Level and modification are inputs of BuildStructure, so both are set before the call.
      theAppState().m_nAccessLevel = level;
      doc->BuildStructure();
      EXPECT_TRUE(doc->StructureBuilt());
      EXPECT_EQ(doc->m_Device.m_bMasterMode.load(), level == 2);
      EXPECT_EQ(doc->m_strTooltipFile, std::string(GVZ_TEST_DATA_DIR) + "/tooltip.dat");
      // No archives belong to this pairing, so there are no trees and no protocol parameter, yet
      // the structure still counts as built.
      if (level == 1 && m == kStandardDevice) {
        EXPECT_EQ(doc->m_pMainTree, nullptr);
        EXPECT_EQ(doc->m_pProtocolFileParam, nullptr);
        continue;
      }
      EXPECT_EQ(doc->m_Device.TableName(), ArchivesFor(level, m).table);
      EXPECT_GT(doc->m_Device.ParameterCount(), 0);
      ASSERT_NE(doc->m_pMainTree, nullptr);
      ASSERT_NE(doc->m_pOperTree, nullptr);
      ASSERT_NE(doc->m_pExtraTree, nullptr);
      EXPECT_FALSE(doc->m_pMainTree->SubBranches().empty());
      EXPECT_NE(doc->m_Device.m_pNetBranch, nullptr);
      // The operative tree must yield at least one parameter to poll; a tree that merely loaded
      // would not be enough.
      std::vector<model::Parameter*> polled;
      EXPECT_GT(doc->m_pOperTree->CollectPolledParameters(polled), 0);
      ASSERT_NE(doc->m_pProtocolFileParam, nullptr);
      EXPECT_EQ(doc->m_pProtocolFileParam->Name(), "    ");
      EXPECT_EQ(doc->m_pProtocolFileParam->Value(), today);
      EXPECT_EQ(doc->m_pProtocolFileParam->GetDescription(), doc_texts::kProtocolFileDescription);
    }
  }
  // Besides its own trees, the document must clear the pointers the device holds into the
  // structure, or they would dangle once the trees are gone.
  doc->DestroyStructure();
  EXPECT_FALSE(doc->StructureBuilt());
  EXPECT_EQ(doc->m_pMainTree, nullptr);
  EXPECT_EQ(doc->m_Device.m_pInitTree, nullptr);
  EXPECT_EQ(doc->m_Device.m_pNetBranch, nullptr);
  doc->DestroyStructure();  // nothing built: nothing happens
}

// Each damaged copy must give a null tree and exactly one message box, while a file that does not
// exist gives null without a box.
TEST_F(StructureBuildTest, MissingOrDamagedTreeArchiveGivesNoTree) {
  auto doc = MakeDoc(2, 0);
  const std::string good = std::string(GVZ_TEST_DATA_DIR) + "/gvz880_m_max.tree.zip";
  EXPECT_NE(CGVZ880Doc::LoadTreeArchive(*doc, good), nullptr);

  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string wrongSize = bytes;
  // A gzip file ends with four bytes of CRC-32 and then four bytes of the unpacked size, lowest
  // byte first. Flipping the lowest bit of the byte four from the end changes the stated size by
  // one and leaves the packed data and the CRC alone.
  wrongSize[wrongSize.size() - 4] ^= 0x01;
  std::string huge = bytes;
  // The last byte is the highest of the size field, so 0x7F there states at least 0x7F000000
  // bytes, close to 2 GiB.
  huge[huge.size() - 1] = '\x7F';
  const Case cases[] = {
      {"empty", ""},
      {"cut in half", bytes.substr(0, bytes.size() / 2)},
      {"stated size does not match", wrongSize},
      {"stated size absurd", huge},
      {"not gzip", std::string(200, 'x')},
  };
  const std::string path = dir() + "/bad.tree.zip";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, c.bytes);
    // The prompt keeps every box asked so far, so each case compares against the count taken just
    // before its own load.
    const std::size_t boxes = (*prompt)->asked().size();
    EXPECT_EQ(CGVZ880Doc::LoadTreeArchive(*doc, path), nullptr);
    // The user learns which file is damaged.
    ASSERT_EQ((*prompt)->asked().size(), boxes + 1);
    const std::string text = (*prompt)->asked().back().text;
    // Searching from position 0 only makes this a "starts with" check: the file name must be
    // right, while the reason after the line break differs from case to case and is left open.
    EXPECT_EQ(text.rfind(std::string(doc_texts::kDamagedArchive) + path + "\n", 0), 0u) << text;
  }
  const std::size_t boxes = (*prompt)->asked().size();
  EXPECT_EQ(CGVZ880Doc::LoadTreeArchive(*doc, dir() + "/none.tree.zip"), nullptr);
  EXPECT_EQ((*prompt)->asked().size(), boxes) << "a missing archive is no damaged one";
}

TEST_F(StructureBuildTest, ATreeNameThatLeadsToNoFileIsReportedWithoutWaiting) {
  auto doc = MakeDoc(2, 0);
  // A FIFO nobody writes to would hold the structure build in its open; a folder would be reported
  // with the reason of a damaged gzip file.
  const std::string fifo = dir() + "/fifo.tree.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir() + "/folder.tree.zip";
  std::filesystem::create_directory(folder);
  const std::string link = dir() + "/link.tree.zip";
  // The link points to the FIFO, so the check must look at what a name leads to and not at the
  // name itself; otherwise the open would wait for a writer here too.
  std::filesystem::create_symlink(fifo, link);
  for (const std::string& path : {fifo, folder, link}) {
    SCOPED_TRACE(path);
    const std::size_t boxes = (*prompt)->asked().size();
    EXPECT_EQ(CGVZ880Doc::LoadTreeArchive(*doc, path), nullptr);
    ASSERT_EQ((*prompt)->asked().size(), boxes + 1);
    EXPECT_EQ((*prompt)->asked().back().text,
              std::string(doc_texts::kDamagedArchive) + path + "\n" + GzipCheckText(GzipCheck::kNotAFile));
  }
}

// The demo data directory copied, with one archive damaged (its CRC-32 no longer matches).
std::string DataDirWithDamaged(const std::string& folder, const std::string& damaged) {
  std::filesystem::create_directories(folder);
  // The target folder must not already hold these files: copy_file without options throws when the
  // destination exists.
  for (const auto& entry : std::filesystem::directory_iterator(GVZ_TEST_DATA_DIR)) {
    std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
  }
  std::fstream file(folder + "/" + damaged, std::ios::in | std::ios::out | std::ios::binary);
  // The CRC-32 starts eight bytes before the end, ahead of the four size bytes. Only its first
  // byte is changed, so the data still unpacks to the stated size and the CRC is the one thing
  // that fails.
  file.seekg(-8, std::ios::end);
  const char crcByte = static_cast<char>(file.get() ^ 0x01);
  // get() has moved the position on by one, and a file stream needs a seek between reading and
  // writing, so the position is set again before put().
  file.seekp(-8, std::ios::end);
  file.put(crcByte);
  return folder + "/";
}

TEST_F(StructureBuildTest, ADamagedTableIsReportedOnceWhenAStructureNamesIt) {
  // The setting has to be in place before MakeDoc, because the first structure is built while the
  // document is being made.
  model::WriteRegistryString("datadirectory", DataDirWithDamaged(dir() + "/data", "parameters.zip"));
  auto doc = MakeDoc(2, 0);
  EXPECT_EQ(doc->m_Device.TableName(), "parameters_m.zip");
  EXPECT_GT(doc->m_Device.ParameterCount(), 0);
  EXPECT_TRUE((*prompt)->asked().empty()) << "a table no structure named bothers nobody";

  // The standard device names the damaged table: an empty table, and a box that names the file.
  ASSERT_TRUE(doc->SetModification(kStandardDevice));
  doc->BuildStructure();
  // The device keeps the table's name even though reading it failed and left no parameters. The
  // second build below names the same table and so adds no box.
  EXPECT_EQ(doc->m_Device.TableName(), "parameters.zip");
  EXPECT_EQ(doc->m_Device.ParameterCount(), 0);
  ASSERT_EQ((*prompt)->asked().size(), 1u);
  EXPECT_EQ((*prompt)->asked()[0].text, std::string(doc_texts::kDamagedArchive) + dir() + "/data/parameters.zip\n" +
                                            GzipCheckText(GzipCheck::kCrc));
  doc->BuildStructure();  // the same table: not read again, not reported again
  EXPECT_EQ((*prompt)->asked().size(), 1u);
}

// A data directory written by hand that names no usable folder: the structure has no description
// to show, and the box says which folder of which setting, and why.
TEST_F(StructureBuildTest, ADataDirectoryThatIsNoFolderIsReportedWithTheSetting) {
  WriteFile(dir() + "/plain", "");
  // The codes are the system's error numbers: 2 when nothing exists under the name, 20 when a
  // directory was needed. A path beneath a plain file gives 20 and not 2, because one of its
  // middle parts exists but is no directory.
  struct Case {
    const char* what;
    std::string setting;
    std::string reason;
  } cases[] = {
      {"a folder that is not there", dir() + "/gone/", "Нет такого файла или каталога (код 2)"},
      {"a file", dir() + "/plain", "Не является каталогом (код 20)"},
      {"beneath a file", dir() + "/plain/data/", "Не является каталогом (код 20)"},
      {"empty", "", "Нет такого файла или каталога (код 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::WriteRegistryString("datadirectory", c.setting);
    const std::size_t boxes = (*prompt)->asked().size();
    // A new document per case, so each one builds its structure from the setting just written and
    // reports it once.
    auto doc = MakeDoc(2, 0);
    EXPECT_EQ(doc->m_Device.ParameterCount(), 0);
    ASSERT_EQ((*prompt)->asked().size(), boxes + 1);
    EXPECT_EQ((*prompt)->asked().back().text, std::string(doc_texts::kDataDirectoryUnusable) + "\"" + c.setting +
                                                   "\" (\"datadirectory\"): " + c.reason);
  }
  model::WriteRegistryString("datadirectory", std::string(GVZ_TEST_DATA_DIR));  // no separator: still a folder
  const std::size_t boxes = (*prompt)->asked().size();
  auto doc = MakeDoc(2, 0);
  EXPECT_GT(doc->m_Device.ParameterCount(), 0);
  EXPECT_EQ((*prompt)->asked().size(), boxes);
}

// The wizard runs while the document is still being constructed, before any parameter table has
// been named. The link check must therefore work without a table, and the build that follows must
// still load the one for the level and modification.
TEST_F(StructureBuildTest, TheWizardChecksTheLinkBeforeAnyTableIsNamed) {
  SimDevice device;
  theAppState().m_dwModeFlags = 0;  // an interactive start with the device on its port
  theAppState().m_bRunWizard = true;
  theAppState().m_nAccessLevel = 2;
  ui.hasMainWindow = [] { return false; };
  ui.runWizard = [](CGVZ880Doc& doc) {
    doc.OnCheckDevice();  // the link page's check button
    return WizardOutcome{true, false, false};
  };
  CGVZ880Doc doc(ui);
  // Copied after construction, so the first entry is the box raised by the link check inside the
  // wizard.
  const auto asked = (*prompt)->asked();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Info);
  EXPECT_EQ(asked[0].text.rfind("Прибор: gvz880\n", 0), 0u) << asked[0].text;
  EXPECT_EQ(doc.m_Device.TableName(), "parameters_m.zip") << "the structure still gets its own table";
  EXPECT_GT(doc.m_Device.ParameterCount(), 0);
}

// Valid indices run from 0 to 10, so -1 and 11 are the nearest values outside on either side. A
// refused value leaves the former modification, here 3, in place.
TEST_F(StructureBuildTest, ModificationOutsideTheTablesIsNeverTaken) {
  auto doc = MakeDoc(1, 3);
  for (int bad : {-1, 11, 253, 255}) EXPECT_FALSE(doc->SetModification(bad));
  EXPECT_EQ(doc->m_nModification, 3);
  EXPECT_TRUE(doc->SetModification(kStandardDevice));
}

// Cancelling the wizard has two meanings, told apart by whether a main window exists: at start-up
// it refuses the start, later it falls back to the login.
TEST_F(StructureBuildTest, WizardAtStartAndLater) {
  bool mainWindow = false;
  int wizardRuns = 0;
  // The wizard callback captures this by reference, so changing it between builds decides how the
  // next run ends.
  WizardOutcome outcome{false, false, true};
  ui.hasMainWindow = [&] { return mainWindow; };
  ui.runWizard = [&](CGVZ880Doc& doc) {
    ++wizardRuns;
    doc.SetModification(-1);  // Back with nothing selected: refused
    doc.SetModification(5);
    return outcome;
  };
  // The login is asked with -1 as the initial level. The 1 it returns becomes the access level
  // checked at the end.
  ui.runLogin = [](int initialLevel, bool modification) {
    EXPECT_EQ(initialLevel, -1);
    EXPECT_TRUE(modification);
    return 1;
  };
  theAppState().m_bRunWizard = true;

  // Cancelled at start-up: the start is refused and nothing is built.
  {
    // The constructor builds the structure, which is why the wizard has already run once on the
    // next line.
    CGVZ880Doc doc(ui);
    EXPECT_EQ(wizardRuns, 1);
    EXPECT_TRUE(doc.m_bRefuseStart);
    EXPECT_FALSE(doc.StructureBuilt());
    EXPECT_FALSE(doc.OnNewDocument());
    EXPECT_FALSE(theAppState().m_bAutoRead);
    EXPECT_TRUE(theAppState().m_bImmediateWrite);
  }
  // Cancelled later: the login decides the level; the modification the wizard took stays.
  outcome.finished = true;
  // This construction finishes the wizard normally, giving a usable document with modification 5.
  // The main window flag and the cancelled outcome are set only afterwards, so they affect just
  // the explicit BuildStructure below.
  CGVZ880Doc doc(ui);
  mainWindow = true;
  outcome.finished = false;
  // A modification without a middle password gets level 0 with no dialog, so one must be set for
  // the login callback to decide the level.
  ASSERT_TRUE(PasswordStore().Change(1, "mid"));
  doc.BuildStructure();
  EXPECT_TRUE(doc.StructureBuilt());
  EXPECT_EQ(doc.m_nModification, 5);
  EXPECT_EQ(theAppState().m_nAccessLevel, 1);
  EXPECT_EQ(doc.m_Device.TableName(), "parameters_m.zip");
  EXPECT_TRUE(doc.m_bStructureWizardDone);
}

TEST_F(StructureBuildTest, LoginForLevel) {
  int logins = 0;
  // Counts each dialog and answers level 2, so a result of 0 can only come from the path that
  // skips the dialog.
  ui.runLogin = [&](int, bool) { return ++logins, 2; };
  auto doc = MakeDoc(0, 3);
  // A modification without a middle password: minimal level, no dialog.
  ASSERT_TRUE(PasswordStore().Change(1, ""));
  EXPECT_EQ(doc->LoginForLevel(-1), 0);
  EXPECT_EQ(logins, 0);
  ASSERT_TRUE(PasswordStore().Change(1, "mid"));
  EXPECT_EQ(doc->LoginForLevel(-1), 2);
  // With the same empty middle password, the standard device still asks, unlike a modification.
  // That makes two dialogs in all: one for the modification once "mid" was set, and this one.
  ASSERT_TRUE(doc->SetModification(kStandardDevice));
  ASSERT_TRUE(PasswordStore().Change(1, ""));
  EXPECT_EQ(doc->LoginForLevel(-1), 2);
  EXPECT_EQ(logins, 2);
}

// A command line read job builds at level 2 with master mode on, although the document was asked
// for at level 0. Ending the job must bring back level 0, turn master mode off, keep a built
// structure and update the views.
TEST_F(StructureBuildTest, ReadJobRaisesTheLevelOnlyForTheJob) {
  model::AppState& state = theAppState();
  // Set before MakeDoc, since the build inside it is the one that has to see the job.
  state.m_dwJobFlags = model::kJobCommandLine | model::kJobRead;
  auto doc = MakeDoc(0, 4);
  EXPECT_EQ(state.m_nAccessLevel, 2);
  EXPECT_TRUE(doc->m_Device.m_bMasterMode);
  EXPECT_EQ(doc->m_Device.TableName(), "parameters_m.zip");

  state.m_dwJobFlags = 0;  // the job has ended
  doc->EndCommandLineJob();
  EXPECT_EQ(state.m_nAccessLevel, 0);
  EXPECT_FALSE(doc->m_Device.m_bMasterMode);
  EXPECT_TRUE(doc->StructureBuilt());
  EXPECT_GT(viewUpdates, 0);
}

// Logs of earlier days go into one archive per month, named after the month and year:
// 01-02-2020.log ends up in 02-2020.var and 03-04-2020.log in 04-2020.var. The notice window is
// shown once and hidden once around the whole work, not per file.
TEST_F(StructureBuildTest, OlderDayLogsAreArchivedWhenTheOperativeTreeLoads) {
  const std::string protocol = dataHome + "/gvz880/protocol/";
  std::vector<bool> window;  // the notice window's shows and hides, in order
  ui.archiveWindow = [&window](bool show) { window.push_back(show); };
  auto doc = MakeDoc(2, 0);
  EXPECT_TRUE(window.empty()) << "nothing to archive, yet the notice window came up";
  WriteFile(protocol + "01-02-2020.log", "x");
  WriteFile(protocol + "03-04-2020.log", "y");
  // Today's name comes from the document, so the file written next is the log in use, which must
  // stay where it is.
  const std::string today = doc->m_pProtocolFileParam->Value();
  WriteFile(protocol + today, "z");
  doc->BuildStructure();
  EXPECT_EQ(window, (std::vector<bool>{true, false}));
  EXPECT_TRUE(std::filesystem::exists(protocol + "02-2020.var"));
  EXPECT_TRUE(std::filesystem::exists(protocol + "04-2020.var"));
  EXPECT_FALSE(std::filesystem::exists(protocol + "01-02-2020.log"));
  EXPECT_TRUE(std::filesystem::exists(protocol + today));
}

}  // namespace
}  // namespace app::testing

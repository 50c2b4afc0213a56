// The demo data against the program's choice of archives: every tree set the program loads, at every
// level and modification, is paired in data/archives.txt with the table it is loaded with (so the
// writer's check covers it), and the full standard tree shows the same parameters with either table.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/gvz880_doc.h"
#include "app/support/doc_fixture.h"
#include "model/app_state.h"
#include "model/desc_branch.h"
#include "model/parameter.h"

namespace app::testing {
namespace {

// The tables each tree set of data/archives.txt names ("trees BASE table=A.zip,B.zip ...").
std::map<std::string, std::set<std::string>> PairedTables() {
  std::ifstream in(std::string(GVZ_SOURCE_DIR) + "/data/archives.txt");
  std::map<std::string, std::set<std::string>> paired;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword, base, word;
    if (!(words >> keyword >> base) || keyword != "trees") continue;
    while (words >> word) {
      if (word.rfind("table=", 0) != 0) continue;
      std::istringstream names(word.substr(6));
      for (std::string name; std::getline(names, name, ',');) paired[base].insert(name);
    }
  }
  return paired;
}

std::vector<int> Modifications() {
  std::vector<int> all{kStandardDevice};
  for (int m = 0; m < kModificationCount; ++m) all.push_back(m);
  return all;
}

TEST(DemoDataPairingTest, EveryTreeSetIsPairedWithTheTableTheProgramLoadsItWith) {
  const auto paired = PairedTables();
  ASSERT_FALSE(paired.empty()) << "data/archives.txt not read";
  int checked = 0;
  for (int level = 0; level <= 2; ++level) {
    for (int m : Modifications()) {
      const StructureArchives a = ArchivesFor(level, m);
      if (a.mainTree.empty()) continue;
      SCOPED_TRACE(std::to_string(level) + "/" + std::to_string(m) + ": " + a.mainTree);
      const std::string base = a.mainTree.substr(0, a.mainTree.size() - std::string(".tree.zip").size());
      const auto it = paired.find(base);
      ASSERT_NE(it, paired.end()) << "no tree set of that name";
      EXPECT_EQ(it->second.count(a.table), 1u) << a.table << " is not paired with it";
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3 * 12 - 1) << "the standard device at the middle level loads no trees";
}

class FullTreeWithBothTablesTest : public DocTest {};

// The parameters of a tree in walk order, with their branch's name.
std::vector<std::pair<std::string, std::string>> Walk(const model::DescBranch& branch) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const model::Parameter* p : branch.Parameters()) {
    out.emplace_back(branch.GetName(), p->Name() + "[" + std::to_string(p->m_nLinearIndex) + "]");
  }
  for (const auto& sub : branch.SubBranches()) {
    const auto below = Walk(*sub);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

TEST_F(FullTreeWithBothTablesTest, ModificationZeroAtTheMiddleLevelShowsWhatTheFullLevelShows) {
  auto doc = MakeDoc(2, kStandardDevice);
  ASSERT_EQ(doc->m_Device.TableName(), "parameters.zip");
  ASSERT_NE(doc->m_pMainTree, nullptr);
  const auto standard = Walk(*doc->m_pMainTree);
  const auto polled = Walk(*doc->m_pOperTree);

  ASSERT_TRUE(doc->SetModification(0));
  model::theAppState().m_nAccessLevel = 1;
  doc->BuildStructure();
  ASSERT_EQ(doc->m_Device.TableName(), "parameters_m.zip");
  ASSERT_NE(doc->m_pMainTree, nullptr);
  EXPECT_EQ(Walk(*doc->m_pMainTree), standard);
  EXPECT_EQ(Walk(*doc->m_pOperTree), polled);
  EXPECT_GT(standard.size(), 4000u);
}

}  // namespace
}  // namespace app::testing

// The per-parameter exchange steps against the simulated device, called on the test's thread as
// automatic reading, immediate writes and the service dialogs call them (no exchange dialog open).

#include "link/exchange_operations.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/exchange_launchers.h"
#include "link/exchange_texts.h"
#include "link/net_settings_state.h"
#include "link/support/exchange_sim.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "platform/support/file_size_limit.h"
#include "platform/text.h"

namespace {

namespace texts = exchange_texts;
using linktest::ExchangeSim;
using sim::Fault;
using sim::FaultKind;

class ExchangeOperationsTest : public ::testing::Test {
protected:
  void SilenceFor(int frames) { s.simulator().InjectFault(Fault{FaultKind::Silence, 0, frames}); }
  // Requests of one timed-out read: the first try and its three repeats.
  static constexpr int kFramesPerTimeout = 1 + NetProtocol::kTimeoutRetries;

  ExchangeSim s;
};

TEST_F(ExchangeOperationsTest, ReadTakesTheDeviceValueAndResetsTheFailureCount) {
  g_ReadFailureCount = 3;
  s.device().m_bLinkLost = true;
  model::Parameter& addr = s.Param("Addr");
  EXPECT_EQ(ReadParameter(&addr, 0), 0);
  EXPECT_EQ(addr.Value(), "16");
  EXPECT_EQ(g_ReadFailureCount, 0);
  EXPECT_FALSE(s.device().m_bLinkLost);
  EXPECT_EQ(s.host().documentModified, 1);
}

TEST_F(ExchangeOperationsTest, ReadRefusesCancelledNegativeIndexAndNoParameter) {
  model::Parameter& addr = s.Param("Addr");
  const int before = model::g_ProgressDone;
  EXPECT_EQ(ReadParameter(nullptr, 1), 0);
  EXPECT_EQ(model::g_ProgressDone, before);

  addr.m_nLinearIndex = -1;
  EXPECT_EQ(ReadParameter(&addr, 1), kNegativeIndex);
  EXPECT_EQ(model::g_ProgressDone, before + 1);  // counted before the index is looked at
  addr.m_nLinearIndex = 0;

  s.device().m_hCancelEvent.Set();
  EXPECT_EQ(ReadParameter(&addr, 1), kExchangeCancelled);
  EXPECT_EQ(WriteParameter(&addr, 1), kExchangeCancelled);
  EXPECT_EQ(CompareParameter(&addr), kCompareCancelled);
  EXPECT_EQ(s.FramesReceived(), 0u);
}

TEST_F(ExchangeOperationsTest, FiveTimeoutsInARowLoseTheLinkOnceAndLeaveNoCancelBehind) {
  model::theAppState().m_bAutoRead = true;
  SilenceFor(5 * kFramesPerTimeout);
  model::Parameter& addr = s.Param("Addr");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadParameter(&addr, 0), 1);
    EXPECT_EQ(addr.Status(), texts::kTimeoutText);
  }
  EXPECT_EQ(g_ReadFailureCount, 4);
  EXPECT_TRUE(s.prompt().asked().empty());
  EXPECT_EQ(ReadParameter(&addr, 0), 1);

  EXPECT_TRUE(s.device().m_bLinkLost);
  EXPECT_EQ(g_ReadFailureCount, 0);
  EXPECT_FALSE(model::theAppState().m_bAutoRead);
  const auto asked = s.prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Error);
  EXPECT_EQ(asked[0].text, platform::text::Format(texts::kFiveFailedReadsFormat, 5) + texts::kAutoReadSwitchedOff);
  // Outside an exchange dialog nothing would reset the cancel event: the next read still goes out.
  EXPECT_FALSE(s.device().m_hCancelEvent.IsSet());
  EXPECT_EQ(ReadParameter(&addr, 0), 0);
  EXPECT_FALSE(s.device().m_bLinkLost);
}

TEST_F(ExchangeOperationsTest, FiveFailuresInACommandLineJobShowNothing) {
  model::theAppState().m_dwJobFlags = model::kJobCommandLine;
  model::theAppState().m_bAutoRead = false;
  SilenceFor(5 * kFramesPerTimeout);
  model::Parameter& addr = s.Param("Addr");
  for (int i = 0; i < 5; ++i) ReadParameter(&addr, 0);
  EXPECT_TRUE(s.device().m_bLinkLost);
  EXPECT_TRUE(s.prompt().asked().empty());
  EXPECT_EQ(s.host().documentModified, 0);
}

TEST_F(ExchangeOperationsTest, WhichFailuresCountTowardsTheFive) {
  model::Parameter& addr = s.Param("Addr");
  // Four timeouts and a good read start the count again.
  SilenceFor(4 * kFramesPerTimeout);
  for (int i = 0; i < 4; ++i) ReadParameter(&addr, 0);
  EXPECT_EQ(g_ReadFailureCount, 4);
  EXPECT_EQ(ReadParameter(&addr, 0), 0);
  EXPECT_EQ(g_ReadFailureCount, 0);

  // A device error is an answer: a failed read with it resets the count... (The device keeps
  // refusing: so soon after unanswered requests one error reply may be a late one, and only a
  // refusal that repeats is taken.)
  g_ReadFailureCount = 3;
  s.simulator().InjectFault(Fault{FaultKind::DeviceError, 7, sim::kPersistent});
  EXPECT_NE(ReadParameter(&addr, 0), 0);
  EXPECT_FALSE(addr.Status().empty());
  EXPECT_NE(addr.Status(), texts::kTimeoutText);
  EXPECT_EQ(g_ReadFailureCount, 0);

  // ...while a write failing that way leaves it.
  g_ReadFailureCount = 3;
  addr.SetValue("17");
  EXPECT_NE(WriteParameter(&addr, 1), 0);
  EXPECT_EQ(g_ReadFailureCount, 3);
  s.simulator().ClearFault();

  // A timed-out write counts.
  SilenceFor(kFramesPerTimeout);
  EXPECT_EQ(WriteParameter(&addr, 1), 1);
  EXPECT_EQ(g_ReadFailureCount, 4);
}

TEST_F(ExchangeOperationsTest, FailedParametersGoToTheErrorLog) {
  const std::string path = std::filesystem::temp_directory_path() / ("gvz-elog-" + std::to_string(getpid()));
  std::filesystem::remove(path);
  model::theAppState().m_strErrorLogPath = path;
  model::Parameter& rSt = s.Param("F.tim", 2);
  model::Parameter& addr = s.Param("Addr");
  SilenceFor(kFramesPerTimeout);
  EXPECT_EQ(ReadParameter(&rSt, 0), 1);
  EXPECT_EQ(ReadParameter(&addr, 0), 0);  // a success writes nothing
  // A refusal that repeats (one error reply right after an unanswered request may be a late one).
  s.simulator().InjectFault(Fault{FaultKind::DeviceError, 51, sim::kPersistent});
  addr.SetValue("17");
  EXPECT_NE(WriteParameter(&addr, 1), 0);
  s.simulator().ClearFault();
  const std::string addrStatus = addr.Status();

  std::ifstream in(path, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(platform::text::Cp1251ToUtf8(content), std::string("F.tim:2 - ") + texts::kTimeoutText + "\r\n" +
                                                       "Addr - " + addrStatus + "\r\n");
  std::filesystem::remove(path);
}

// A line that does not fit on the disk is taken back whole, so the next one starts a line of its
// own, and the job's last line says that the log is incomplete instead of pointing to it.
TEST_F(ExchangeOperationsTest, AnErrorLogLineThatCannotBeWrittenIsTakenBackAndTold) {
  const std::string path = std::filesystem::temp_directory_path() / ("gvz-elog-full-" + std::to_string(getpid()));
  std::filesystem::remove(path);
  model::theAppState().m_strErrorLogPath = path;
  ResetExchangeSummary();
  model::Parameter& rSt = s.Param("F.tim", 2);
  model::Parameter& addr = s.Param("Addr");
  SilenceFor(kFramesPerTimeout);
  EXPECT_EQ(ReadParameter(&rSt, 0), 1);
  const std::string first = platform::text::Utf8ToCp1251(std::string("F.tim:2 - ") + texts::kTimeoutText + "\r\n");
  ASSERT_EQ(std::filesystem::file_size(path), first.size());
  EXPECT_EQ(CurrentExchangeSummary().errorLogErrno, 0);
  {
    platform::testing::FileSizeLimit limit(first.size() + 4);  // room for a part of the next line only
    ASSERT_TRUE(limit.ok());
    s.simulator().InjectFault(Fault{FaultKind::DeviceError, 51, sim::kPersistent});
    addr.SetValue("17");
    EXPECT_NE(WriteParameter(&addr, 1), 0);
    s.simulator().ClearFault();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(content, first);
  const ExchangeSummary summary = CurrentExchangeSummary();
  EXPECT_EQ(summary.errorLogErrno, EFBIG);
  EXPECT_EQ(ExchangeSummaryLine({2, 2, 0, false, summary.errorLogErrno}, path),
            "gvz880: 2 of 2 parameters failed; the error log \"" + path +
                "\" could not be written: Файл слишком велик (код 27)\n");
  // A new operation starts with a log that can be written again.
  ResetExchangeSummary();
  EXPECT_EQ(CurrentExchangeSummary().errorLogErrno, 0);
  model::theAppState().m_strErrorLogPath.clear();
  std::filesystem::remove(path);
}

TEST_F(ExchangeOperationsTest, AnErrorLogFifoNobodyReadsDoesNotHoldTheExchange) {
  const std::string path = std::filesystem::temp_directory_path() / ("gvz-elog-fifo-" + std::to_string(getpid()));
  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  model::theAppState().m_strErrorLogPath = path;
  model::Parameter& rSt = s.Param("F.tim", 2);
  SilenceFor(kFramesPerTimeout);
  EXPECT_EQ(ReadParameter(&rSt, 0), 1);  // returns: the line has nowhere to go

  // With a reader the line arrives.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  SilenceFor(kFramesPerTimeout);
  EXPECT_EQ(ReadParameter(&rSt, 0), 1);
  char buffer[256];
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  ASSERT_GT(n, 0);
  EXPECT_EQ(platform::text::Cp1251ToUtf8(std::string(buffer, static_cast<std::size_t>(n))),
            std::string("F.tim:2 - ") + texts::kTimeoutText + "\r\n");
  model::theAppState().m_strErrorLogPath.clear();
  std::filesystem::remove(path);
}

TEST_F(ExchangeOperationsTest, WriteSendsTheValueAndMarksNetworkSettings) {
  g_NetSettingsWritten = false;
  model::Parameter& addr = s.Param("Addr");
  addr.SetValue("21");
  addr.SetChangedByUser(true);
  EXPECT_EQ(WriteParameter(&addr, 1), 0);
  EXPECT_TRUE(g_NetSettingsWritten);
  EXPECT_FALSE(addr.ChangedByUser());
  model::Parameter check("Addr");
  check.SetType(addr.Type());
  ASSERT_EQ(s.device().RequestParameter(true, check), 0);
  EXPECT_EQ(check.Value(), "21");
  g_NetSettingsWritten = false;
}

TEST_F(ExchangeOperationsTest, NoDataIsNeverWritten) {
  // The object and channel counts go to the device in steps: a value never read must not turn into
  // steps towards 0 (which would leave the device with fewer objects or channels than it had).
  struct Case {
    const char* name;
    const char* deviceValue;
  };
  for (const Case& c : {Case{"Addr", "7"}, Case{"n.Ch", "3"}, Case{"n.Obj", "2"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(s.simulator().SetValueText(c.name, -1, c.deviceValue));
    model::Parameter& p = s.Param(c.name);
    p.SetValue(model::texts::kNoData);
    const auto before = s.FramesReceived();
    EXPECT_EQ(WriteParameter(&p, 1), kValueNotInitialised);
    EXPECT_EQ(p.Status(), texts::kNotInitialised);
    EXPECT_EQ(p.Value(), model::texts::kNoData);
    EXPECT_EQ(s.FramesReceived(), before);
    model::Parameter check(c.name);
    check.SetType(p.Type());
    ASSERT_EQ(s.device().RequestParameter(true, check), 0);
    EXPECT_EQ(check.Value(), c.deviceValue);
  }
}

TEST_F(ExchangeOperationsTest, ChannelCountIsWrittenInStepsOfOne) {
  model::Parameter& nCh = s.Param("n.Ch");
  ASSERT_TRUE(s.simulator().SetValueText("n.Ch", -1, "2"));
  nCh.SetValue("5");
  EXPECT_EQ(WriteParameter(&nCh, 1), 0);
  EXPECT_EQ(nCh.Value(), "5");
  // One read, then the writes of 3, 4 and 5.
  EXPECT_EQ(s.FramesReceived(), 4u);
  model::Parameter check("n.Ch");
  check.SetType(nCh.Type());
  ASSERT_EQ(s.device().RequestParameter(true, check), 0);
  EXPECT_EQ(check.Value(), "5");

  // Already there: only the read goes out.
  const auto before = s.FramesReceived();
  EXPECT_EQ(WriteParameter(&nCh, 1), 0);
  EXPECT_EQ(s.FramesReceived(), before + 1);

  // Downwards as well.
  nCh.SetValue("3");
  EXPECT_EQ(WriteParameter(&nCh, 1), 0);
  ASSERT_EQ(s.device().RequestParameter(true, check), 0);
  EXPECT_EQ(check.Value(), "3");
}

TEST_F(ExchangeOperationsTest, AFailedStepBringsTheTargetBackStillToBeWritten) {
  // The device holds at most 8 channels: stepping towards 10 fails at 9, towards 9 in the last write.
  model::Parameter& nCh = s.Param("n.Ch");
  for (const char* target : {"10", "9"}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(s.simulator().SetValueText("n.Ch", -1, "6"));
    nCh.SetValue(target);
    nCh.SetChangedByUser(true);
    EXPECT_NE(WriteParameter(&nCh, 1), 0);
    EXPECT_EQ(nCh.Value(), target);
    EXPECT_TRUE(nCh.ChangedByUser()) << "writing the changed values tries again";
    EXPECT_FALSE(nCh.Status().empty());
    model::Parameter check("n.Ch");
    check.SetType(nCh.Type());
    ASSERT_EQ(s.device().RequestParameter(true, check), 0);
    EXPECT_EQ(check.Value(), "8");
  }
}

TEST_F(ExchangeOperationsTest, WritesNameTheParametersToReadAgain) {
  struct Case {
    const char* name;
    int index;
    const char* value;
    std::string expected;
  };
  const Case cases[] = {
      {"A.i.j", 7, "0", "A.i.j:6 A.i.j:7 "},
      {"A.i.j", 4, "0", "A.i.j:4 A.i.j:5 "},
      {"OD.tP", 1, "Ничего", "r.OD.i S.OD "},
      {"al.re", 0, "Нет", "S.OE "},
      {"Addr", -1, "16", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearForcedRereadNames();
    model::Parameter* p = s.device().FindParameter(c.name, c.index);
    if (!p) {
      // The generated table may name the pair nodes differently; the rule itself is the text.
      model::Parameter own(c.name);
      own.m_bHasIndex = c.index >= 0;
      own.m_nLinearIndex = c.index < 0 ? 0 : c.index;
      EXPECT_EQ(DependentNames(own), c.expected);
      continue;
    }
    p->SetValue(c.value);
    WriteParameter(p, 1);
    EXPECT_EQ(ForcedRereadNames(), c.expected);
  }
  ClearForcedRereadNames();
}

TEST_F(ExchangeOperationsTest, CompareReadsTheSameParameterAndDescribesADifference) {
  model::Parameter& fTim = s.Param("F.tim", 4);
  ASSERT_EQ(ReadParameter(&fTim, 0), 0);
  const std::string deviceValue = fTim.Value();
  s.device().m_nDifferenceCount = 0;
  s.device().m_strDifferences.clear();
  EXPECT_EQ(CompareParameter(&fTim), 0);
  EXPECT_EQ(s.device().m_nDifferenceCount, 0);

  fTim.SetValue("77");
  fTim.SetStatus("old");
  EXPECT_EQ(CompareParameter(&fTim), 0);
  EXPECT_EQ(s.device().m_nDifferenceCount, 1);
  EXPECT_EQ(fTim.Value(), "77");
  EXPECT_EQ(fTim.Status(), std::string(texts::kStatusDevValue) + " '" + deviceValue + "',Ред-ый,польз.; old");
  EXPECT_EQ(s.device().m_strDifferences,
            "\n1) Параметер 'F.tim (" + fTim.GetDescription() +
                ") в конфигурации: значение=77,Редактируемый,принадлежит пользователю; в приборе: значение=" +
                deviceValue + ",Редактируемый,принадлежит пользователю.\n");
}

TEST_F(ExchangeOperationsTest, AttributesDifferOnlyWhereTheyWereExchanged) {
  // "F.tim" keeps its attributes per group of four indices; the configuration says "not editable,
  // the maker's", the device "editable, the user's".
  struct Case {
    const char* what;
    int index;
    bool menuNoAttributes;
    bool masterMode;
    int differences;
    const char* deviceAttributes;
  };
  const Case cases[] = {
      {"at an index with attributes", 4, false, false, 1, "Ред-ый,фирм."},
      {"in master mode the owner too", 4, false, true, 1, "Ред-ый,польз."},
      {"between two attribute groups", 5, false, true, 0, ""},
      {"with attributes not exchanged", 4, true, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::theAppState().m_bMenuNoAttributes = c.menuNoAttributes;
    s.device().m_bMasterMode = c.masterMode;
    model::Parameter& p = s.Param("F.tim", c.index);
    ASSERT_EQ(ReadParameter(&p, 0), 0);
    p.SetAccess(0);
    p.SetOwner(1);
    p.SetStatus("");
    s.device().m_nDifferenceCount = 0;
    EXPECT_EQ(CompareParameter(&p), 0);
    EXPECT_EQ(s.device().m_nDifferenceCount, c.differences);
    const std::string prefix = c.differences ? std::string(texts::kStatusDevValue) + " '" + p.Value() + "'," +
                                                   c.deviceAttributes
                                             : "";
    EXPECT_EQ(p.Status(), prefix);
  }
  model::theAppState().m_bMenuNoAttributes = false;
  s.device().m_bMasterMode = false;
}

TEST_F(ExchangeOperationsTest, EachComparisonReplacesTheLastOnesFinding) {
  model::Parameter& fTim = s.Param("F.tim", 2);
  ASSERT_EQ(ReadParameter(&fTim, 0), 0);
  const std::string deviceValue = fTim.Value();
  auto finding = [&](const std::string& value) { return std::string(texts::kStatusDevValue) + " '" + value + "',Ред-ый,польз."; };
  fTim.SetStatus("old");
  fTim.SetValue("77");
  ASSERT_EQ(CompareParameter(&fTim), 0);
  ASSERT_EQ(fTim.Status(), finding(deviceValue) + "; old");
  ASSERT_TRUE(s.simulator().SetValueText("F.tim", 2, "55"));
  ASSERT_EQ(CompareParameter(&fTim), 0);
  EXPECT_EQ(fTim.Status(), finding("55") + "; old") << "one finding, the newest";
  fTim.SetValue("55");
  ASSERT_EQ(CompareParameter(&fTim), 0);
  EXPECT_EQ(fTim.Status(), "old") << "no difference any more";
}

TEST_F(ExchangeOperationsTest, CompareAddressesTheDeviceWithTheParametersOffset) {
  // The simulated device answers its own address and the seven above it (an index in the address),
  // so a parameter whose address offset lies beyond them reaches nobody: the comparison must go to
  // that address, not to the device's.
  model::Parameter& addr = s.Param("Addr");
  addr.m_nAddressOffset = 9;
  EXPECT_EQ(CompareParameter(&addr), 1);
  addr.m_nAddressOffset = 0;
  const sim::Statistics st = s.simulator().GetStatistics();
  EXPECT_EQ(st.framesReceived, 0u);
  EXPECT_GT(st.framesForeign, 0u);
  EXPECT_EQ(s.device().m_nDifferenceCount, 0);
}

TEST_F(ExchangeOperationsTest, ACompareWhoseReadFailsIsAFailureNotADifference) {
  model::Parameter& addr = s.Param("Addr");
  addr.SetValue("16");
  s.device().m_nDifferenceCount = 0;
  SilenceFor(kFramesPerTimeout);
  EXPECT_EQ(CompareParameter(&addr), 1);
  EXPECT_EQ(s.device().m_nDifferenceCount, 0);
  EXPECT_TRUE(s.device().m_strDifferences.empty());
  EXPECT_EQ(addr.Status(), texts::kTimeoutText);
  EXPECT_EQ(addr.Value(), "16");
}

// The read failure of a comparison is its finding: the next comparison replaces it, whether it finds
// a difference or none. A failed write since then is the parameter's own status and stays.
TEST_F(ExchangeOperationsTest, AComparisonReplacesTheReadFailureOfTheLastOne) {
  model::Parameter& fTim = s.Param("F.tim", 2);
  ASSERT_EQ(ReadParameter(&fTim, 0), 0);
  const std::string deviceValue = fTim.Value();
  const std::string finding = std::string(texts::kStatusDevValue) + " '" + deviceValue + "',Ред-ый,польз.";

  SilenceFor(kFramesPerTimeout);
  ASSERT_EQ(CompareParameter(&fTim), 1);
  ASSERT_EQ(fTim.Status(), texts::kTimeoutText);
  ASSERT_EQ(CompareParameter(&fTim), 0);
  EXPECT_EQ(fTim.Status(), "") << "no difference, and the line answered";

  SilenceFor(kFramesPerTimeout);
  ASSERT_EQ(CompareParameter(&fTim), 1);
  fTim.SetValue("77");
  ASSERT_EQ(CompareParameter(&fTim), 0);
  EXPECT_EQ(fTim.Status(), finding);

  SilenceFor(kFramesPerTimeout);
  ASSERT_EQ(CompareParameter(&fTim), 1);
  SilenceFor(kFramesPerTimeout);
  ASSERT_NE(WriteParameter(&fTim, 1), 0);
  ASSERT_EQ(fTim.Status(), texts::kTimeoutText);
  ASSERT_EQ(CompareParameter(&fTim), 0);
  EXPECT_EQ(fTim.Status(), finding + "; " + texts::kTimeoutText) << "the write did not reach the device";
}

TEST_F(ExchangeOperationsTest, OnlyTheFirstTenDifferencesAreDescribed) {
  auto element = s.ElementOfNames("range", {"Hi.L"});
  ASSERT_GE(element->ParameterCount(), 8u);
  s.device().m_nDifferenceCount = 0;
  s.device().m_strDifferences.clear();
  std::vector<model::Parameter*> params = element->Parameters();
  auto lo = s.ElementOfNames("low", {"F.tim"});
  for (model::Parameter* p : lo->Parameters()) params.push_back(p);
  ASSERT_GE(params.size(), 11u);
  params.resize(11);
  for (model::Parameter* p : params) {
    p->SetValue("77");
    EXPECT_EQ(CompareParameter(p), 0);
  }
  EXPECT_EQ(s.device().m_nDifferenceCount, 11);
  EXPECT_NE(s.device().m_strDifferences.find("\n10) "), std::string::npos);
  EXPECT_EQ(s.device().m_strDifferences.find("\n11) "), std::string::npos);
  EXPECT_EQ(params[9]->Status().rfind(texts::kStatusDevValue, 0), 0u);
  EXPECT_TRUE(params[10]->Status().empty());
}

TEST_F(ExchangeOperationsTest, ImmediateWriteOnlyForAChangedValueWithTheModeOn) {
  model::Parameter& addr = s.Param("Addr");
  addr.SetValue("18");
  addr.SetChangedByUser(true);
  model::theAppState().m_bMenuImmediateWrite = false;
  EXPECT_EQ(AutoWriteParameter(&addr), kNothingToWrite);
  model::theAppState().m_bMenuImmediateWrite = true;
  addr.SetChangedByUser(false);
  EXPECT_EQ(AutoWriteParameter(&addr), kNothingToWrite);
  EXPECT_EQ(s.FramesReceived(), 0u);
  addr.SetChangedByUser(true);
  EXPECT_EQ(AutoWriteParameter(&addr), 0);
  EXPECT_EQ(s.FramesReceived(), 1u);
  g_NetSettingsWritten = false;
}

TEST_F(ExchangeOperationsTest, StructureReadVisitsTheStructureEntriesAndCountsFailures) {
  const StructureTables& tables = s.device().Structure();
  int present = 0;
  int emptyPairs = 0;
  int emptyBlocks = 0;
  auto count = [&](int code, int entries, int times = 1) {
    for (int e = 0; e < entries; ++e) {
      if (tables.Get(code, e)) {
        present += times;
      } else if (code >= 112 && code <= 114) {
        ++emptyPairs;
      } else if (code == 109) {
        ++emptyBlocks;
      }
    }
  };
  count(100, 2);
  for (int c = 101; c <= 104; ++c) count(c, 2);
  count(105, 8, 4);
  count(112, 16);
  count(113, 16);
  count(114, 2);
  count(106, 8);
  count(107, 2);
  count(108, 8);
  count(109, 24);
  ASSERT_GT(present, 0);

  EXPECT_EQ(ReadStructureParameters(s.device()), 0);
  // Every read advances the counter; an empty block entry too, an empty pair entry lowers the total.
  EXPECT_EQ(model::g_ProgressDone, present + emptyBlocks);
  EXPECT_EQ(g_ProgressTotal, 118 - emptyPairs);

  // A cancel: -1 minus the failures so far (the refused read is one), nothing after it.
  const auto before = s.FramesReceived();
  s.device().m_hCancelEvent.Set();
  EXPECT_EQ(ReadStructureParameters(s.device()), -2);
  EXPECT_EQ(s.FramesReceived(), before);
}

// A value typed in another form than the device prints it (and kept so until it is written) is the
// same value when both forms go out as the same bytes; only a value the device holds otherwise differs.
TEST_F(ExchangeOperationsTest, AValueInAnotherTextFormIsNoDifference) {
  struct Case {
    const char* name;
    int index;
    const char* inDevice;
    const char* typed;
    bool differs;
  };
  const Case cases[] = {
      {"F.tim", 3, "7", "007", false},     {"F.tim", 3, "7", "008", true},
      {"Addr", -1, "16", "016", false},    {"t.Stp", 1, "01:05", "1:05", false},
      {"t.Stp", 1, "01:05", "65", false},  {"t.Stp", 1, "01:05", "1:06", true},
      {"n.nAm", 0, "AB.1", "AB.1", false}, {"n.nAm", 0, "AB.1", "ab.1", false},
      {"n.nAm", 0, "AB.1", "AB.2", true},  {"PrtY", -1, "Четность", "четность", false},
      {"PrtY", -1, "Четность", "Нечетность", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " typed " + c.typed);
    model::Parameter& p = s.Param(c.name, c.index);
    ASSERT_TRUE(s.simulator().SetValueText(c.name, c.index, c.inDevice));
    ASSERT_TRUE(p.SetFromText(c.typed));
    p.SetStatus("");
    s.device().m_nDifferenceCount = 0;
    s.device().m_strDifferences.clear();
    ASSERT_EQ(CompareParameter(&p), 0);
    EXPECT_EQ(s.device().m_nDifferenceCount, c.differs ? 1 : 0) << s.device().m_strDifferences;
    EXPECT_EQ(p.Status().rfind(texts::kStatusDevValue, 0) == 0, c.differs) << p.Status();
    EXPECT_EQ(p.Value(), c.typed) << "the comparison keeps the configuration's text";
    if (c.differs) {
      EXPECT_NE(s.device().m_strDifferences.find(std::string("значение=") + c.typed + ","), std::string::npos)
          << s.device().m_strDifferences;
    }
  }
}

}  // namespace

/*
 * Checks the start values of AppState and how far its two clearing methods reach. ExpectDefaults
 * describes the default state once, for a new object and for one after Reset(); ClearJobBlock()
 * must clear the job's fields and leave the exit bits and the access level alone.
 */
#include "model/app_state.h"

#include <gtest/gtest.h>

namespace model {
namespace {

void ExpectDefaults(const AppState& s) {
  EXPECT_EQ(s.m_dwModeFlags, 0u);
  EXPECT_EQ(s.m_dwJobFlags, 0u);
  EXPECT_EQ(s.m_nPlacementGiven, 0);
  EXPECT_EQ(s.m_nComPort, 0);
  EXPECT_EQ(s.m_nBaud, 0u);
  EXPECT_EQ(s.m_nParity, 0);
  EXPECT_TRUE(s.m_szAddr.empty());
  EXPECT_EQ(s.m_nDataBits, 0);
  EXPECT_TRUE(s.m_szStopBits.empty());
  EXPECT_EQ(s.m_nAddrLen, 0);
  EXPECT_EQ(s.m_nRs485Mode, 0);
  // The OR is 0 only when all four are 0.
  EXPECT_EQ(s.m_nWndX | s.m_nWndY | s.m_nWndW | s.m_nWndH, 0);
  EXPECT_EQ(s.m_hJobDoneEvent, nullptr);
  EXPECT_EQ(s.m_hExitEvent, nullptr);
  EXPECT_EQ(s.m_hStopEvent, nullptr);
  EXPECT_EQ(s.m_dwExitBits, 0u);
  // Not every default is zero or false: automatic reading and the wizard start switched on.
  EXPECT_TRUE(s.m_bAutoRead);
  EXPECT_FALSE(s.m_bImmediateWrite);
  EXPECT_TRUE(s.m_bRunWizard);
  EXPECT_EQ(s.m_nAccessLevel, kAccessMinimal);
  EXPECT_FALSE(s.m_bMenuShowLinearIndex);
  EXPECT_FALSE(s.m_bMenuImmediateWrite);
  EXPECT_FALSE(s.m_bMenuNoAttributes);
  EXPECT_FALSE(s.m_bHasDocument);
  EXPECT_EQ(s.m_pSupervisorThread, nullptr);
  EXPECT_EQ(s.m_pWatcherThread, nullptr);
}

TEST(AppState, StartsWithoutSwitchesInTheDefaultState) { ExpectDefaults(AppState()); }

TEST(AppState, ResetUndoesARun) {
  AppState s;
  // The values set here differ from the defaults, so a field that Reset() forgets shows up.
  s.m_dwModeFlags = kModeSilent | kModeNoDevice;
  s.m_dwJobFlags = kJobRead | kJobClose;
  s.m_nComPort = 3;
  s.m_szAddr = "16";
  s.m_dwExitBits = kExitNoAnswer;
  s.m_bAutoRead = false;
  s.m_bImmediateWrite = true;
  s.m_nAccessLevel = kAccessFull;
  s.m_strErrorLogPath = "/tmp/x.log";
  s.m_bMenuNoAttributes = true;
  s.m_bHasDocument = true;
  s.Reset();
  ExpectDefaults(s);
  // ExpectDefaults does not look at the log path, so it is checked here.
  EXPECT_TRUE(s.m_strErrorLogPath.empty());
}

TEST(AppState, ClearJobBlockKeepsTheRest) {
  AppState s;
  s.m_dwJobFlags = kJobWrite;
  s.m_nBaud = 9600;
  // The exit bits and the access level get values other than their defaults; otherwise a full
  // reset would pass this test too.
  s.m_dwExitBits = kExitPortFailed;
  s.m_nAccessLevel = kAccessMiddle;
  s.ClearJobBlock();
  EXPECT_EQ(s.m_dwJobFlags, 0u);
  EXPECT_EQ(s.m_nBaud, 0u);
  EXPECT_EQ(s.m_dwExitBits, kExitPortFailed);
  EXPECT_EQ(s.m_nAccessLevel, kAccessMiddle);
}

// Comparing the addresses shows that both calls give the same object, not equal copies.
TEST(AppState, OneInstanceForTheRun) { EXPECT_EQ(&theAppState(), &theAppState()); }

}  // namespace
}  // namespace model

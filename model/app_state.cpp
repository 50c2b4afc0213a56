/*
 * Gives the run's shared fields their starting values; the constructor calls Reset, so a value set
 * there overrides the one in the header.
 */
#include "model/app_state.h"

namespace model {

void AppState::ClearJobBlock() {
  m_dwModeFlags = 0;
  m_dwJobFlags = 0;
  m_nPlacementGiven = 0;
  m_nComPort = 0;
  m_nBaud = 0;
  m_nParity = 0;
  m_szAddr.clear();
  m_nDataBits = 0;
  m_szStopBits.clear();
  m_nAddrLen = 0;
  m_nRs485Mode = 0;
  m_nWndX = m_nWndY = m_nWndW = m_nWndH = 0;
  m_hJobDoneEvent = nullptr;
}

void AppState::Reset() {
  ClearJobBlock();
  m_hExitEvent = nullptr;
  m_hStopEvent = nullptr;
  m_dwExitBits = 0;
  m_strFileArg.clear();
  m_strErrorLogPath.clear();
  m_bRunWizard = true;
  m_bImmediateWrite = false;
  m_bAutoRead = true;
  m_strExeDir.clear();
  m_nAccessLevel = kAccessMinimal;
  m_pSupervisorThread = nullptr;
  m_pWatcherThread = nullptr;
  m_bMenuShowLinearIndex = false;
  m_bMenuImmediateWrite = false;
  m_bMenuNoAttributes = false;
  m_bHasDocument = false;
}

// The instance is built on the first call, exactly once even if several threads call together.
AppState& theAppState() {
  static AppState state;
  return state;
}

}  // namespace model

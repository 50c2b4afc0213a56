/*
 * Runs CheckDevice on a thread that writes m_Result without a lock; joining makes it readable.
 */
#include "link/startup_device_check.h"

#include "link/device.h"
#include "link/exchange_session.h"

// Needs m_Result declared before m_Thread, so that it is initialized before the thread writes.
StartupDeviceCheck::StartupDeviceCheck(Device& device)
    : m_Thread([this, &device] {
        const ExchangeSession::HostHiddenOnThisThread hidden;
        device.CheckDevice(&m_Result.bits, m_Result.errors, false);
      }) {}

StartupDeviceCheck::~StartupDeviceCheck() { Join(); }

const StartupDeviceCheck::Result& StartupDeviceCheck::Join() {
  // A second join() would throw.
  if (m_Thread.joinable()) m_Thread.join();
  return m_Result;
}

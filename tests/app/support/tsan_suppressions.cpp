// ThreadSanitizer cannot see the lock with which Qt hands a posted event from one thread to another
// (Qt is not built with it, and its mutex waits on a futex directly), so every queued call the
// bridge's wake-up posts from a worker looks like a race between the worker that allocated the event
// and the GUI thread that runs and frees it. Only reports whose stacks pass through the wake-up's own
// posting are suppressed; the bridge's queue and everything the tests share stay checked.

extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() {
  return "race:app::QtBridgeWakeup::ScheduleDrain\n";
}

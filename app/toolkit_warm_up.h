#pragma once
// The font database of the window system filled on a thread of its own while the start-up loads the
// device's structure: reading the font configuration and listing the fonts otherwise falls on the
// first widget that measures a text, on the user-interface thread. One Russian text measured in the
// application's font also resolves that font and its fallbacks for the script in the shared database,
// which the first paint would otherwise do (font engines themselves are per thread). The image-format
// plugins are loaded there as well. The database and the plugin loader are thread-safe; the thread is
// joined when the object goes, before the QApplication it needs.

#include <thread>

namespace app {

class ToolkitWarmUp {
public:
  // Needs the QGuiApplication to exist.
  ToolkitWarmUp();
  ~ToolkitWarmUp();
  ToolkitWarmUp(const ToolkitWarmUp&) = delete;
  ToolkitWarmUp& operator=(const ToolkitWarmUp&) = delete;

private:
  std::thread m_Thread;
};

}  // namespace app

#include "app/font_warm_up.h"

#include <QFontDatabase>
#include <QStringList>

namespace app {

FontDatabaseWarmUp::FontDatabaseWarmUp() : m_Thread([] { QFontDatabase::families(); }) {}

FontDatabaseWarmUp::~FontDatabaseWarmUp() {
  if (m_Thread.joinable()) m_Thread.join();
}

}  // namespace app

/*
 * Fills the font database on its own thread by listing families and measuring a sample text.
 */
#include "app/font_warm_up.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStringList>

namespace app {

FontDatabaseWarmUp::FontDatabaseWarmUp()
    : m_Thread([] {
        QFontDatabase::families();
        (void)QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("Параметры прибора 0123"));
      }) {}

FontDatabaseWarmUp::~FontDatabaseWarmUp() {
  // Destroying a std::thread that is still joinable would terminate the program.
  if (m_Thread.joinable()) m_Thread.join();
}

}  // namespace app

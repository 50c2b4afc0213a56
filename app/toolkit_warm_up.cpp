#include "app/toolkit_warm_up.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QStringList>

namespace app {

namespace {

// An image of unnamed format is read by asking every image-format plugin whether it can read it, which
// loads them all: otherwise the first standard icon of the style (the menu bar's) does that.
void LoadImageFormatPlugins() {
  QBuffer png;
  png.open(QIODevice::ReadWrite);
  QImage(1, 1, QImage::Format_ARGB32).save(&png, "PNG");
  png.seek(0);
  (void)QImageReader(&png).read();
}

}  // namespace

ToolkitWarmUp::ToolkitWarmUp()
    : m_Thread([] {
        QFontDatabase::families();
        // The fonts to fall back on are looked up once per script for the whole program: the window's
        // texts are Cyrillic and Latin (parameter names, units, port names), so both are looked up here
        // rather than in the first paint.
        (void)QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("Параметры прибора COM9 0123"));
        LoadImageFormatPlugins();
      }) {}

ToolkitWarmUp::~ToolkitWarmUp() {
  if (m_Thread.joinable()) m_Thread.join();
}

}  // namespace app

#include "ui/screen_fit.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

namespace ui {
namespace {

constexpr int kFrameBorder = 4;
constexpr int kTitleBar = 30;

}  // namespace

void ResizeWithinScreen(QWidget& window, int width, int height) {
  QSize size(width, height);
  const QScreen* screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    // The frame a window system puts around the window (borders, a title bar) is known only once it is
    // shown; room is left for a usual one.
    const QSize frame(2 * kFrameBorder, kTitleBar + 2 * kFrameBorder);
    size = size.boundedTo(screen->availableGeometry().size() - frame);
  }
  window.resize(size.expandedTo(window.minimumSizeHint()));
}

}  // namespace ui

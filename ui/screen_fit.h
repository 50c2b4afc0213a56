#pragma once
// Dialogs that open at a size of their own (rather than their layout's) keep within the screen.

class QWidget;

namespace ui {

// Resizes the window to width x height, or less where the available area of its screen is smaller (a
// small display, or a large scale factor, which makes every window bigger on it): the buttons at its
// edges stay on the screen. It never goes below what its layout needs.
void ResizeWithinScreen(QWidget& window, int width, int height);

}  // namespace ui

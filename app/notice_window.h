#pragma once
// The small modeless window of one line ("Чтение параметров...", "Обновление архива...") that stands
// over a window while the program works without waiting for the user: shown and painted at once,
// gone when the returned object is.

#include <memory>

#include <QDialog>

namespace app {

std::unique_ptr<QDialog> ShowNoticeWindow(QWidget* parent, const char* utf8Text);

// Lets the pending events other than user input through, so that a window just shown is mapped and
// painted before the work that follows holds the event loop. What such a pass runs must leave that
// work's windows in place: the program's shutdown waits until the pass is over.
void LetShownWindowsPaint();
// Whether the user-interface thread is inside such a pass.
bool InsidePaintPass();

}  // namespace app

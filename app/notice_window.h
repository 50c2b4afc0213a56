#pragma once
// The small modeless window of one line ("Чтение параметров...", "Обновление архива...") that stands
// over a window while the program works without waiting for the user: shown and painted at once,
// gone when the returned object is.

#include <memory>

#include <QDialog>

namespace app {

std::unique_ptr<QDialog> ShowNoticeWindow(QWidget* parent, const char* utf8Text);

}  // namespace app

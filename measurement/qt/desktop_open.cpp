/*
 * Turns the path, read as UTF-8, into a file URL, so that characters such as '#' stay part of the
 * name, and hands it to the desktop; a refusal ends in a warning prompt.
 */
#include "measurement/qt/desktop_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/bridge.h"

namespace measurement {
namespace {

constexpr char kNotOpened[] =
    "Файл записан, но открыть его не удалось: на этом компьютере не назначена программа для его просмотра.\n"
    "Файл: ";

}  // namespace

bool OpenWrittenFile(const std::string& path) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) return true;
  platform::ShowPrompt({std::string(), std::string(kNotOpened) + path, platform::PromptIcon::Warning,
                        platform::PromptButtons::Ok});
  return false;
}

}  // namespace measurement

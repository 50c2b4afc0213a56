#pragma once
// The few texts of Qt's own widgets that Debian's Russian translation of Qt (qtbase_ru.qm) leaves in
// English: the kind of an entry in the file dialogs ("Folder"). Installed beside that translation.

#include <QTranslator>

#include <memory>

namespace app {

std::unique_ptr<QTranslator> MakeQtTranslationGaps();

}  // namespace app

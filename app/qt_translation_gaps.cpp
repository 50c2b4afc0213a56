/*
 * Supplies fixed Russian texts to Qt's translation lookup, matching context and source text
 * exactly against a small table.
 */
#include "app/qt_translation_gaps.h"

#include <cstring>

namespace app {
namespace {

struct GapText {
  const char* context;
  const char* source;
  const char* russian;
};

// The file dialogs' "Тип" column names folders and drives by these words.
constexpr GapText kGaps[] = {
    {"QAbstractFileIconProvider", "Folder", "Папка"},
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "Unknown", "Неизвестно"},
};

class QtTranslationGaps : public QTranslator {
public:
  // No .qm file is loaded here, so the base class would report empty, and installTranslator would
  // then return false and send no LanguageChange event.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (!context || !sourceText) return {};
    for (const GapText& gap : kGaps)
      if (std::strcmp(context, gap.context) == 0 && std::strcmp(sourceText, gap.source) == 0)
        return QString::fromUtf8(gap.russian);
    // A null string means no translation, so Qt goes on to the next installed translator.
    return {};
  }
};

}  // namespace

std::unique_ptr<QTranslator> MakeQtTranslationGaps() { return std::make_unique<QtTranslationGaps>(); }

}  // namespace app

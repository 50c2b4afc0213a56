#include "app/password_edit.h"

#include <QLineEdit>
#include <QValidator>

#include <algorithm>

#include "app/password_store.h"

namespace app {
namespace {

bool IsLineBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Cuts a text put into the field at its first line break and leaves the rest of the field as it was.
// The field's text before the change never holds a break, and the cursor stands right after the text
// put in, so the part after the cursor is the old end of the field.
class FirstLineValidator : public QValidator {
public:
  explicit FirstLineValidator(QLineEdit& edit) : QValidator(&edit), m_Before(edit.text()) {
    connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_Before = text; });
  }

  State validate(QString& input, int& pos) const override {
    if (std::none_of(input.cbegin(), input.cend(), IsLineBreak)) return Acceptable;
    const qsizetype cursor = std::clamp<qsizetype>(pos, 0, input.size());
    const qsizetype tail = std::min(input.size() - cursor, m_Before.size());
    const QStringView head = QStringView(m_Before).left(m_Before.size() - tail);
    qsizetype kept = 0;
    while (kept < head.size() && kept < cursor && head[kept] == input[kept]) ++kept;
    QString inserted = input.mid(kept, cursor - kept);
    const auto cut = std::find_if(inserted.cbegin(), inserted.cend(), IsLineBreak);
    inserted.truncate(cut - inserted.cbegin());
    // A break outside the part put in (not expected): the whole text is cut there.
    QString result = input.left(kept) + inserted + input.right(input.size() - cursor);
    const auto stray = std::find_if(result.cbegin(), result.cend(), IsLineBreak);
    if (stray != result.cend()) result.truncate(stray - result.cbegin());
    pos = static_cast<int>(std::min<qsizetype>(kept + inserted.size(), result.size()));
    input = result;
    return Acceptable;
  }

private:
  QString m_Before;
};

}  // namespace

QLineEdit* MakePasswordEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(kMaxPasswordChars);
  edit->setValidator(new FirstLineValidator(*edit));
  return edit;
}

}  // namespace app

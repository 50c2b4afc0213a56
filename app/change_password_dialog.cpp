/*
 * Builds a dialog of five password edits and three buttons, and changes the middle or the full
 * password on request. Both change buttons run ChangePassword, which checks the access level, then
 * the current full password, then that the two new entries match, and stops with an error box at
 * the first check that fails. The edits are reached by their position in m_Edits, which
 * BuildControls must have filled before a button can be clicked.
 */
#include "app/change_password_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "app/login_dialog.h"
#include "app/password_edit.h"
#include "app/login_dialog_texts.h"
#include "app/qt_prompt.h"
#include "model/app_state.h"
#include "platform/bridge.h"

namespace app {
namespace {

// Positions in m_Edits, in the same order as the control ids: kFull1 is 3, so its edit gets 1320 +
// 3 = 1323, which is kIdNewFull1. A second entry must directly follow its first, because addGroup
// finds it as first + 1.
enum Field { kCurrent = 0, kMiddle1, kMiddle2, kFull1, kFull2 };

}  // namespace

CChangePassword::CChangePassword(model::AppState& state, QWidget* parent, PasswordStore passwords)
    : QDialog(parent), m_State(state), m_Passwords(std::move(passwords)) {
  BuildControls();
}

QLineEdit* CChangePassword::AddPasswordEdit(int id) {
  QLineEdit* edit = MakePasswordEdit(this);
  SetControlId(edit, id);
  return edit;
}

void CChangePassword::BuildControls() {
  setWindowTitle(QString::fromUtf8(login_texts::kChangePasswordTitle));
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < 5; ++i) m_Edits[i] = AddPasswordEdit(kIdCurrentFull + i);

  grid->addWidget(new QLabel(QString::fromUtf8(login_texts::kCurrentFullLabel), this), 0, 0, 1, 2);
  grid->addWidget(m_Edits[kCurrent], 1, 0, 1, 2);

  auto addGroup = [&](int row, const char* label, Field first, int buttonId) {
    auto* text = new QLabel(QString::fromUtf8(label), this);
    text->setWordWrap(true);
    grid->addWidget(text, row, 0, 1, 2);
    grid->addWidget(m_Edits[first], row + 1, 0);
    grid->addWidget(m_Edits[first + 1], row + 2, 0);
    auto* button = new QPushButton(QString::fromUtf8(login_texts::kChangeButtonText), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit could
    // then click one.
    button->setAutoDefault(false);
    SetControlId(button, buttonId);
    grid->addWidget(button, row + 1, 1, 2, 1);
    const int level = first == kMiddle1 ? model::kAccessMiddle : model::kAccessFull;
    connect(button, &QPushButton::clicked, this, [this, level] { ChangePassword(level); });
  };
  // A group fills three rows, the label and two edits: rows 2 to 4 here, 5 to 7 for the next,
  // which leaves row 8 to the close button.
  addGroup(2, login_texts::kNewMiddleLabel, kMiddle1, kIdChangeMiddle);
  addGroup(5, login_texts::kNewFullLabel, kFull1, kIdChangeFull);

  auto* close = new QPushButton(QString::fromUtf8(login_texts::kCloseText), this);
  close->setAutoDefault(false);
  SetControlId(close, kIdClose);
  grid->addWidget(close, 8, 1);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CChangePassword::ShowError(const char* text) {
  platform::PromptRequest request;
  request.caption = std::string(kProgramTitle);
  request.text = text;
  request.icon = platform::PromptIcon::Error;
  request.buttons = platform::PromptButtons::Ok;
  platform::ShowPrompt(request);
}

void CChangePassword::ChangePassword(int level) {
  if (m_State.m_nAccessLevel.load() < model::kAccessFull) {
    ShowError(login_texts::kNoRights);
    return;
  }
  const std::string current = m_Edits[kCurrent]->text().toStdString();
  // The full-level password is required for changing the middle one too.
  if (!m_Passwords.Verify(model::kAccessFull, current)) {
    ShowError(login_texts::kWrongFullPassword);
    m_Edits[kCurrent]->clear();
    return;
  }
  QLineEdit* first = m_Edits[level == model::kAccessMiddle ? kMiddle1 : kFull1];
  QLineEdit* second = m_Edits[level == model::kAccessMiddle ? kMiddle2 : kFull2];
  if (first->text() != second->text()) {
    ShowError(login_texts::kNewPasswordsDiffer);
    first->clear();
    second->clear();
    return;
  }
  if (!m_Passwords.Change(level, first->text().toStdString()))
    ShowError(login_texts::kChangeMayHaveFailed);
}

}  // namespace app

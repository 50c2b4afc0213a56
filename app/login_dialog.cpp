/*
 * Lets the user take an access level by password and ends with the level that was granted. The
 * constructor builds the controls and fills the list, whose positions stand for levels; a change
 * of the selection switches the password field on or off. OK turns the position into a level, has
 * the password store check the password and saves an accepted level as the last role. A refused
 * OK, Cancel and closing the window all lead to one question, and a yes to it ends the dialog at
 * the minimal level.
 */
#include "app/login_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "app/login_dialog_texts.h"
#include "app/password_edit.h"
#include "app/qt_prompt.h"
#include "platform/bridge.h"

namespace app {

void SetControlId(QWidget* control, int id) {
  control->setObjectName(QString::number(id));
  control->setProperty("controlId", id);
}

CLogin::CLogin(int initialLevel, bool modification, QWidget* parent, PasswordStore passwords)
    : QDialog(parent),
      m_nInitialLevel(initialLevel),
      m_bModification(modification),
      m_Passwords(std::move(passwords)) {
  // BuildControls comes first, since the other two use its widgets. The last call sets the
  // password field even if filling the list left the selection unchanged.
  BuildControls();
  FillList();
  UpdatePasswordEdit();
}

void CLogin::BuildControls() {
  setWindowTitle(QString::fromUtf8(login_texts::kLoginTitle));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8(login_texts::kLoginPasswordLabel), this));
  m_PasswordEdit = MakePasswordEdit(this);
  SetControlId(m_PasswordEdit, kIdPasswordEdit);
  layout->addWidget(m_PasswordEdit);
  layout->addWidget(new QLabel(QString::fromUtf8(login_texts::kLoginLevelLabel), this));
  m_LevelList = new QComboBox(this);
  SetControlId(m_LevelList, kIdLevelList);
  layout->addWidget(m_LevelList);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QString::fromUtf8(login_texts::kCancelText), this);
  SetControlId(ok, kIdOk);
  SetControlId(cancel, kIdCancel);
  ok->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CLogin::accept);
  connect(cancel, &QPushButton::clicked, this, &CLogin::reject);
  connect(m_LevelList, &QComboBox::currentIndexChanged, this, [this] { UpdatePasswordEdit(); });
}

void CLogin::FillList() {
  m_LevelList->clear();
  std::vector<QString> items{QString::fromUtf8(login_texts::kLevelFull)};
  if (m_bModification) items.push_back(QString::fromUtf8(login_texts::kLevelMiddle));
  items.push_back(QString::fromUtf8(login_texts::kLevelMinimal));
  // The list is a sorted one: the positions follow the texts, not the order they were added in.
  std::sort(items.begin(), items.end(), [](const QString& a, const QString& b) { return a < b; });
  for (const QString& item : items) m_LevelList->addItem(item);

  int position;
  if (m_nInitialLevel < 0) {
    m_LevelList->setEnabled(true);
    position = PositionOfLevel(ReadLastRole());
  } else {
    m_LevelList->setEnabled(false);
    position = PositionOfLevel(m_nInitialLevel);
  }
  // A position outside the list selects nothing.
  m_LevelList->setCurrentIndex(position >= 0 && position < m_LevelList->count() ? position : -1);
}

// The standard device has no middle level: its second position is the full level.
int CLogin::LevelOfPosition(int position) const {
  // On a standard device position 1 of the two-item list is level 2. With three items position and
  // level are equal, and -1 (nothing selected) passes through.
  return !m_bModification && position >= 1 ? position + 1 : position;
}

// Level 2 gives position 1 on a standard device; level 1, which such a device lacks, falls to
// position 0, the minimal level.
int CLogin::PositionOfLevel(int level) const {
  return !m_bModification && level > 0 ? level - 1 : level;
}

void CLogin::UpdatePasswordEdit() { m_PasswordEdit->setEnabled(m_LevelList->currentIndex() != 0); }

void CLogin::accept() {
  m_nListPos = m_LevelList->currentIndex();
  m_strPassword = m_PasswordEdit->text().toStdString();
  const int level = m_nListPos < 0 ? -1 : LevelOfPosition(m_nListPos);
  bool accepted = false;
  // Level 0 needs no password; level -1 matches neither branch and is refused without asking the
  // store.
  if (level == 0)
    accepted = true;
  else if (level == 1 || level == 2)
    accepted = m_Passwords.Verify(level, m_strPassword);
  std::fill(m_strPassword.begin(), m_strPassword.end(), '\0');
  m_strPassword.clear();
  if (!accepted) {
    AskToContinueMinimal();
    return;
  }
  m_nChosenLevel = level;
  WriteLastRole(level);
  QDialog::accept();
}

void CLogin::reject() { AskToContinueMinimal(); }

void CLogin::AskToContinueMinimal() {
  platform::PromptRequest request;
  request.caption = std::string(kProgramTitle);
  request.text = login_texts::kLoginCancelQuestion;
  request.icon = platform::PromptIcon::Error;
  request.buttons = platform::PromptButtons::YesNo;
  // The base class is named because this class's own reject would ask the question again. After
  // any other answer the dialog stays open for another try.
  if (platform::ShowPrompt(request) == platform::IDYES) QDialog::reject();
}

}  // namespace app

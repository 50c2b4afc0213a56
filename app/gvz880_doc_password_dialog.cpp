/*
 * Asks for the password of a configuration file and reduces the outcome to a bool. The dialog
 * never holds the password itself: the check supplied by the caller judges each typed text.
 */
#include "app/gvz880_doc_password_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gvz880_doc_texts.h"
#include "app/login_dialog.h"
#include "app/password_edit.h"
#include "app/qt_prompt.h"
#include "platform/bridge.h"

namespace app {

CPasswordPrompt::CPasswordPrompt(Check check, QWidget* parent) : QDialog(parent), m_Check(std::move(check)) {
  setWindowTitle(ToQt(doc_texts::kPasswordTitle));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(ToQt(doc_texts::kPasswordText), this));
  m_Edit = MakePasswordEdit(this);
  SetControlId(m_Edit, kIdPasswordEdit);
  layout->addWidget(m_Edit);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
  QPushButton* cancel = buttons->addButton(ToQt(doc_texts::kCancel), QDialogButtonBox::RejectRole);
  SetControlId(ok, 1);
  SetControlId(cancel, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPasswordPrompt::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPasswordPrompt::reject);
  layout->addWidget(buttons);
}

void CPasswordPrompt::accept() {
  // The view given to the check points into this array, so a check that keeps the text must copy
  // it.
  const QByteArray typed = m_Edit->text().toUtf8();
  // An empty check accepts nothing, which leaves cancelling as the only way out.
  if (m_Check && m_Check(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())))) {
    QDialog::accept();
    return;
  }
  platform::ShowPrompt({{}, doc_texts::kWrongPassword, platform::PromptIcon::Error, platform::PromptButtons::Ok});
}

bool AskLoadPassword(QWidget* parent, const CPasswordPrompt::Check& check) {
  // Escape and the window's close button also end as rejected and so return false.
  CPasswordPrompt prompt(check, parent);
  return prompt.exec() == QDialog::Accepted;
}

}  // namespace app

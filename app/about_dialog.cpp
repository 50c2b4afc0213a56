/*
 * Joins the compiler's date and time into one line and shows it under the program title, in a
 * dialog whose single Ok button closes it.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/gvz880_app_texts.h"
#include "app/login_dialog.h"
#include "app/qt_prompt.h"

namespace app {

std::string BuildStampText() {
  // Both macros give the moment this source file was compiled, so a build that does not recompile
  // it keeps the earlier stamp.
  return std::string(app_texts::kBuiltPrefix) + __DATE__ + " " + __TIME__ + ")";
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_strBuildStamp(BuildStampText()) {
  setWindowTitle(QString::fromUtf8(app_texts::kAboutTitle));
  SetControlId(this, kTemplateId);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(ToQt(kProgramTitle), this));
  auto* stamp = new QLabel(ToQt(m_strBuildStamp), this);
  SetControlId(stamp, kIdBuildStamp);
  layout->addWidget(stamp);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace app

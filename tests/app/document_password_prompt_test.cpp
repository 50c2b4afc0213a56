// The password prompt of a file load: the right password closes it with OK, a wrong one keeps it
// open with its message, "Отмена" cancels.

#include <QLineEdit>

#include <gtest/gtest.h>

#include "app/gvz880_doc_password_dialog.h"
#include "app/gvz880_doc_texts.h"
#include "app/support/scripted_prompt_scope.h"

namespace app::testing {
namespace {

TEST(PasswordPromptTest, ChecksTheTypedTextAndStaysOpenWhenItIsWrong) {
  ScriptedPromptScope prompt;
  std::string checked;
  CPasswordPrompt dialog([&](std::string_view typed) {
    checked = typed;
    return typed == "Пароль 1";
  });
  auto* edit = dialog.findChild<QLineEdit*>(QString::number(CPasswordPrompt::kIdPasswordEdit));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->maxLength(), CPasswordPrompt::kMaxPasswordLength);

  dialog.show();
  edit->setText(QString::fromUtf8("пароль 1"));
  dialog.accept();
  EXPECT_EQ(checked, "пароль 1");
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(prompt->asked().size(), 1u);
  EXPECT_EQ(prompt->asked()[0].text, doc_texts::kWrongPassword);
  EXPECT_EQ(prompt->asked()[0].icon, platform::PromptIcon::Error);

  edit->setText(QString::fromUtf8("Пароль 1"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());

  CPasswordPrompt cancelled([](std::string_view) { return true; });
  cancelled.show();
  cancelled.reject();
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace app::testing

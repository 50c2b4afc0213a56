/*
 * Drives the login dialog through its list, password field, OK button and Escape key, and checks
 * the level it yields, the last role it stores and the questions it asks. The fixture first stores
 * passwords for levels 1 and 2 in the settings, then a test sets or removes the last role, builds
 * the dialog and acts on it. That order matters, because the dialog takes its opening selection
 * from the last role. Prompts are answered from a script, so an answer is queued before the action
 * that raises the question.
 */
#include "app/login_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/login_dialog_texts.h"
#include "app/password_store.h"
#include "app/password_store_hash.h"
#include "app/qt_prompt.h"
#include "app/support/scripted_prompt_scope.h"
#include "app/support/temp_settings.h"
#include "platform/settings.h"

namespace app {
namespace {

// Keeps the order of the rows, so one comparison checks both which levels are listed and how they
// are sorted.
QStringList Items(const QComboBox& list) {
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.itemText(i);
  return items;
}

class LoginDialogTest : public testing::TempSettingsTest {
protected:
  void SetUp() override {
    TempSettingsTest::SetUp();
    // The two passwords differ, so a test can type the password of one level while the other is
    // selected.
    ASSERT_TRUE(passwords_.Change(1, "Mid-Pass"));
    ASSERT_TRUE(passwords_.Change(2, "Full-Pass"));
  }

  // Controls are found by object name, which is the control id written in decimal. An id without a
  // matching child gives a null pointer, and the helpers pass it on unchecked.
  static QComboBox* List(CLogin& d) { return d.findChild<QComboBox*>(QString::number(CLogin::kIdLevelList)); }
  static QLineEdit* Edit(CLogin& d) { return d.findChild<QLineEdit*>(QString::number(CLogin::kIdPasswordEdit)); }
  static void ClickOk(CLogin& d) {
    QTest::mouseClick(d.findChild<QPushButton*>(QString::number(CLogin::kIdOk)), Qt::LeftButton);
  }

  PasswordStore passwords_{HashPassword("Build-Default")};
  testing::ScriptedPromptScope prompt_;
};

const QString kMin = QString::fromUtf8(login_texts::kLevelMinimal);
const QString kMid = QString::fromUtf8(login_texts::kLevelMiddle);
const QString kFull = QString::fromUtf8(login_texts::kLevelFull);

TEST_F(LoginDialogTest, ListHoldsTheLevelsOfTheDeviceInSortedOrder) {
  CLogin standard(-1, false);
  EXPECT_EQ(Items(*List(standard)), (QStringList{kMin, kFull}));
  CLogin modification(-1, true);
  EXPECT_EQ(Items(*List(modification)), (QStringList{kMin, kMid, kFull}));
  EXPECT_EQ(standard.windowTitle(), QString::fromUtf8(login_texts::kLoginTitle));
  EXPECT_EQ(Edit(standard)->echoMode(), QLineEdit::Password);
}

// One row of the opening table: what the dialog is given, and the selection and enabled controls
// it must show. A position of -1 means that no row is selected.
struct OpeningCase {
  int initialLevel;
  bool modification;
  int lastRole;  // -1: missing
  int position;
  bool listEnabled;
  bool editEnabled;
};

TEST_F(LoginDialogTest, OpensOnTheLastRoleOrOnTheFixedLevel) {
  const OpeningCase cases[] = {
      {-1, false, 2, 1, true, true},    // standard device, last role 2: "Полный доступ"
      {-1, false, 1, 0, true, false},   // a non-zero role is lowered by one
      {-1, false, 0, 0, true, false},
      {-1, true, -1, -1, true, true},   // modification, no last role: nothing selected
      {-1, true, 1, 1, true, true},
      {-1, true, 7, -1, true, true},    // a role outside the list selects nothing
      {2, false, 0, 1, false, true},    // a fixed level: the list is disabled
      {1, true, 2, 1, false, true},
      {0, true, 2, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.initialLevel << " " << c.modification << " " << c.lastRole);
    // Both branches touch the setting, because a role left by the previous row would otherwise
    // decide where this dialog opens.
    if (c.lastRole >= 0)
      WriteLastRole(c.lastRole);
    else
      platform::Settings::Instance().Delete(platform::kProgramKey, kLastRoleValue);
    CLogin dialog(c.initialLevel, c.modification);
    // Position is a row, not a level. A standard device has no middle row, so role 2 gives row 2 -
    // 1 = 1, while a modification shows role 1 at row 1.
    EXPECT_EQ(List(dialog)->currentIndex(), c.position);
    EXPECT_EQ(List(dialog)->isEnabled(), c.listEnabled);
    EXPECT_EQ(Edit(dialog)->isEnabled(), c.editEnabled);
  }
}

TEST_F(LoginDialogTest, StandardDeviceLogsInAtFullLevelWithItsPassword) {
  WriteLastRole(2);
  CLogin dialog(-1, false);
  dialog.show();
  QTest::keyClicks(Edit(dialog), "Full-Pass");
  ClickOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The full level sits at row 1 of this two-row list, yet the dialog must report level 2 and
  // store role 2.
  EXPECT_EQ(dialog.ChosenLevel(), 2);
  EXPECT_EQ(ReadLastRole(), 2);
  EXPECT_TRUE(prompt_->asked().empty());
}

TEST_F(LoginDialogTest, ModificationWithoutLastRoleAsksTheCancelQuestionOnOk) {
  // With no last role nothing is selected, so OK has no level to accept and leads to the cancel
  // question instead.
  CLogin dialog(-1, true);
  dialog.show();
  prompt_->QueueAnswer(platform::IDNO);
  ClickOk(dialog);
  ASSERT_EQ(prompt_->asked().size(), 1u);
  const platform::PromptRequest question = prompt_->asked()[0];
  EXPECT_EQ(question.text, login_texts::kLoginCancelQuestion);
  EXPECT_EQ(question.caption, kProgramTitle);
  EXPECT_EQ(question.icon, platform::PromptIcon::Error);
  EXPECT_EQ(question.buttons, platform::PromptButtons::YesNo);
  EXPECT_TRUE(dialog.isVisible());  // No: the dialog stays open

  prompt_->QueueAnswer(platform::IDYES);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  // The record of questions is cumulative: one came from OK, the second from Escape.
  EXPECT_EQ(prompt_->asked().size(), 2u);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.ChosenLevel(), 0);
  EXPECT_EQ(ReadLastRole(), -1);
}

TEST_F(LoginDialogTest, MinimalLevelNeedsNoPasswordAndBecomesTheLastRole) {
  WriteLastRole(2);
  CLogin dialog(-1, true);
  dialog.show();
  // The dialog opened on row 2 with the field enabled, so this change shows that the field reacts
  // to a later selection too.
  List(dialog)->setCurrentIndex(0);
  EXPECT_FALSE(Edit(dialog)->isEnabled());  // the edit follows the selection
  ClickOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ChosenLevel(), 0);
  EXPECT_EQ(ReadLastRole(), 0);
  EXPECT_TRUE(prompt_->asked().empty());
}

TEST_F(LoginDialogTest, WrongPasswordNeverRaisesTheLevel) {
  WriteLastRole(1);
  CLogin dialog(-1, true);
  dialog.show();
  // The dialog stands on level 1, so a password that is valid for level 2 must still be refused.
  QTest::keyClicks(Edit(dialog), "Full-Pass");  // the other level's password
  prompt_->QueueAnswer(platform::IDYES);
  ClickOk(dialog);
  EXPECT_EQ(prompt_->asked().size(), 1u);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.ChosenLevel(), 0);
  EXPECT_EQ(ReadLastRole(), 1);  // unchanged
}

TEST_F(LoginDialogTest, MiddleLevelOfAModificationWithItsPassword) {
  CLogin dialog(1, true);
  dialog.show();
  QTest::keyClicks(Edit(dialog), "Mid-Pass");
  ClickOk(dialog);
  EXPECT_EQ(dialog.ChosenLevel(), 1);
  EXPECT_EQ(ReadLastRole(), 1);
}

TEST_F(LoginDialogTest, MissingFullPasswordTakesTheDefaultGivenToTheDialog) {
  // Removes what SetUp stored, so "Full-Pass" no longer applies and the store passed as the fourth
  // argument has to supply the password.
  platform::Settings::Instance().Delete(platform::kProgramKey, kMaxPasswordValue);
  CLogin dialog(2, false, nullptr, PasswordStore(HashPassword("Build-Default")));
  dialog.show();
  QTest::keyClicks(Edit(dialog), "Build-Default");
  ClickOk(dialog);
  EXPECT_EQ(dialog.ChosenLevel(), 2);
}

}  // namespace
}  // namespace app

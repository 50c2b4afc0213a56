/*
 * Drives the password change dialog with key strokes, pastes and button clicks, then checks which
 * error prompts came up, what the fields still hold and which passwords the store now accepts. The
 * fixture gives each test a store with known middle and full passwords, an application state at
 * the full level and a scripted prompt that records the questions. The dialog works on that same
 * store and state, so a test can lower the level beforehand and ask the store afterwards. The
 * paste tests carry the new password on to the login dialog and the file prompt, because a
 * password is only useful if those fields cut the text in the same way.
 */
#include "app/change_password_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/gvz880_doc_password_dialog.h"
#include "app/login_dialog.h"
#include "app/login_dialog_texts.h"
#include "app/password_store.h"
#include "app/password_store_hash.h"
#include "app/support/scripted_prompt_scope.h"
#include "app/support/temp_settings.h"
#include "model/app_state.h"

namespace app {
namespace {

// In the store, level 1 is the middle password and level 2 the full one. Both start with known
// values, so a test can tell an untouched password from a changed one.
class ChangePasswordTest : public testing::TempSettingsTest {
protected:
  void SetUp() override {
    // Must come first: the two changes below write to the settings, and the base class sets up the
    // temporary ones.
    TempSettingsTest::SetUp();
    ASSERT_TRUE(store_.Change(1, "Old-Mid"));
    ASSERT_TRUE(store_.Change(2, "Old-Full"));
    state_.m_nAccessLevel = model::kAccessFull;
  }

  // Widgets are found by object name, which is the control's id in decimal. The id must belong to
  // a widget of the dialog, since findChild gives null otherwise and the result is used directly.
  QLineEdit* Edit(CChangePassword& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
  // Key strokes add to what the field already holds; they do not replace it.
  void Type(CChangePassword& d, int id, const char* text) { QTest::keyClicks(Edit(d, id), text); }
  void Click(CChangePassword& d, int id) {
    QTest::mouseClick(d.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
  }
  // Also checks that each prompt was an error. Comparing the result with a one-element list proves
  // that exactly one prompt came up.
  std::vector<std::string> AskedTexts() const {
    std::vector<std::string> texts;
    for (const auto& r : prompt_->asked()) {
      EXPECT_EQ(r.icon, platform::PromptIcon::Error);
      texts.push_back(r.text);
    }
    return texts;
  }

  PasswordStore store_{""};
  model::AppState state_;
  testing::ScriptedPromptScope prompt_;
};

using Texts = std::vector<std::string>;

TEST_F(ChangePasswordTest, BelowFullLevelIsRefusedAndLeavesTheFields) {
  // Everything typed below is valid, the current full password included, so the level is the only
  // reason left for the refusal.
  state_.m_nAccessLevel = model::kAccessMiddle;
  CChangePassword dialog(state_, nullptr, store_);
  dialog.show();
  Type(dialog, CChangePassword::kIdCurrentFull, "Old-Full");
  Type(dialog, CChangePassword::kIdNewMiddle1, "New");
  Type(dialog, CChangePassword::kIdNewMiddle2, "New");
  Click(dialog, CChangePassword::kIdChangeMiddle);
  EXPECT_EQ(AskedTexts(), Texts{login_texts::kNoRights});
  EXPECT_EQ(Edit(dialog, CChangePassword::kIdCurrentFull)->text(), "Old-Full");
  EXPECT_EQ(Edit(dialog, CChangePassword::kIdNewMiddle1)->text(), "New");
  EXPECT_TRUE(store_.Verify(1, "Old-Mid"));
}

TEST_F(ChangePasswordTest, WrongCurrentPasswordEmptiesOnlyItsField) {
  CChangePassword dialog(state_, nullptr, store_);
  dialog.show();
  // Differs from the real password only in case, so this also pins that the comparison is
  // case-sensitive.
  Type(dialog, CChangePassword::kIdCurrentFull, "old-full");
  Type(dialog, CChangePassword::kIdNewFull1, "New");
  Type(dialog, CChangePassword::kIdNewFull2, "New");
  Click(dialog, CChangePassword::kIdChangeFull);
  EXPECT_EQ(AskedTexts(), Texts{login_texts::kWrongFullPassword});
  EXPECT_EQ(Edit(dialog, CChangePassword::kIdCurrentFull)->text(), "");
  EXPECT_EQ(Edit(dialog, CChangePassword::kIdNewFull1)->text(), "New");
  EXPECT_TRUE(store_.Verify(2, "Old-Full"));
}

TEST_F(ChangePasswordTest, MismatchedNewEntriesAreEmptiedAndTheOldPasswordStays) {
  CChangePassword dialog(state_, nullptr, store_);
  dialog.show();
  Type(dialog, CChangePassword::kIdCurrentFull, "Old-Full");
  Type(dialog, CChangePassword::kIdNewMiddle1, "New-Mid");
  // Same length as the first entry and one letter off, so a check of length or beginning alone
  // would miss it.
  Type(dialog, CChangePassword::kIdNewMiddle2, "New-Mld");
  Type(dialog, CChangePassword::kIdNewFull1, "Untouched");
  Click(dialog, CChangePassword::kIdChangeMiddle);
  EXPECT_EQ(AskedTexts(), Texts{login_texts::kNewPasswordsDiffer});
  EXPECT_EQ(Edit(dialog, CChangePassword::kIdNewMiddle1)->text(), "");
  EXPECT_EQ(Edit(dialog, CChangePassword::kIdNewMiddle2)->text(), "");
  EXPECT_EQ(Edit(dialog, CChangePassword::kIdCurrentFull)->text(), "Old-Full");
  // Belongs to the other button. Only the pair of the button pressed is emptied.
  EXPECT_EQ(Edit(dialog, CChangePassword::kIdNewFull1)->text(), "Untouched");
  EXPECT_TRUE(store_.Verify(1, "Old-Mid"));
  EXPECT_FALSE(store_.Verify(1, "New-Mid"));
}

TEST_F(ChangePasswordTest, EachButtonChangesItsOwnPasswordSilently) {
  CChangePassword dialog(state_, nullptr, store_);
  dialog.show();
  Type(dialog, CChangePassword::kIdCurrentFull, "Old-Full");
  Type(dialog, CChangePassword::kIdNewMiddle1, "New-Mid");
  Type(dialog, CChangePassword::kIdNewMiddle2, "New-Mid");
  Click(dialog, CChangePassword::kIdChangeMiddle);
  EXPECT_TRUE(store_.Verify(1, "New-Mid"));
  EXPECT_TRUE(store_.Verify(2, "Old-Full"));

  // The current password is not typed again: the second change relies on the dialog keeping that
  // field after a successful one. The full password is changed last, since "Old-Full" would no
  // longer be right for another change.
  Type(dialog, CChangePassword::kIdNewFull1, "New-Full");
  Type(dialog, CChangePassword::kIdNewFull2, "New-Full");
  Click(dialog, CChangePassword::kIdChangeFull);
  EXPECT_TRUE(store_.Verify(2, "New-Full"));
  EXPECT_TRUE(prompt_->asked().empty());
  EXPECT_TRUE(dialog.isVisible());  // stays open until "Закрыть"
  // Both new passwords begin with "New-", so one search shows that neither was written to the
  // settings in plain text.
  EXPECT_EQ(SettingsFileText().find("New-"), std::string::npos);

  Click(dialog, CChangePassword::kIdClose);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ChangePasswordTest, EmptyNewMiddlePasswordSwitchesTheMiddleLoginOff) {
  CChangePassword dialog(state_, nullptr, store_);
  dialog.show();
  Type(dialog, CChangePassword::kIdCurrentFull, "Old-Full");
  // Both new fields are left empty. They match each other, so the change goes through without a
  // prompt and stores an empty middle password.
  Click(dialog, CChangePassword::kIdChangeMiddle);
  EXPECT_TRUE(prompt_->asked().empty());
  EXPECT_TRUE(store_.IsEmpty(1));
}

TEST_F(ChangePasswordTest, APastedLongPasswordOpensTheLoginAndTheFilePromptPastedTheSameWay) {
  // Longer than a field takes: each field keeps the same beginning of it, or it would never match.
  const QString pasted = QString("Long-Passphrase-").repeated(20);
  CChangePassword dialog(state_, nullptr, store_);
  dialog.show();
  Edit(dialog, CChangePassword::kIdCurrentFull)->setText("Old-Full");
  // The text is 16 * 20 = 320 characters. setText cuts it to the field's maximum length, so what
  // gets stored is the shortened password, and the login and the file prompt must shorten it to
  // the same length.
  Edit(dialog, CChangePassword::kIdNewFull1)->setText(pasted);
  Edit(dialog, CChangePassword::kIdNewFull2)->setText(pasted);
  Click(dialog, CChangePassword::kIdChangeFull);
  ASSERT_TRUE(prompt_->asked().empty());
  // A dialog that raised no prompt could also have done nothing; this shows that the password
  // really changed.
  EXPECT_FALSE(store_.Verify(2, "Old-Full"));

  CLogin login(model::kAccessFull, false, nullptr, store_);
  login.show();
  login.findChild<QLineEdit*>(QString::number(CLogin::kIdPasswordEdit))->setText(pasted);
  login.accept();
  EXPECT_EQ(login.ChosenLevel(), model::kAccessFull);

  // The file prompt knows no store of its own and asks this callback. Here it checks against level
  // 2, the password just set.
  CPasswordPrompt filePrompt([this](std::string_view typed) { return store_.Verify(2, typed); });
  filePrompt.show();
  filePrompt.findChild<QLineEdit*>(QString::number(CPasswordPrompt::kIdPasswordEdit))->setText(pasted);
  filePrompt.accept();
  EXPECT_EQ(filePrompt.result(), QDialog::Accepted);
  EXPECT_TRUE(prompt_->asked().empty());
}

// A password copied with its line break, or from several lines, and pasted: every password field
// keeps the first line, so the password set is one that can be typed at the login, the wizard and
// the file prompt.
TEST_F(ChangePasswordTest, APastedPasswordKeepsItsFirstLineInEveryField) {
  struct Case {
    const char* before;  // typed into the field first
    int cursor;          // where the text is pasted
    const char* pasted;
    const char* field;   // what the field then holds
  };
  // In the case {"ab", 1, "X\nY"} the cursor stands between a and b, the paste is cut at the break
  // to X, and the field holds aXb. In the last case nothing comes before the break, so both fields
  // stay empty, the full password becomes empty, and an empty entry is expected to open the login
  // and the file prompt.
  const Case cases[] = {
      {"", 0, "New-Full\n", "New-Full"},
      {"", 0, "New-Full\r\n", "New-Full"},
      {"", 0, "New-Full\rsecond line", "New-Full"},
      {"", 0, "Новый\nпароль", "Новый"},
      {"", 0, "Tab\tinside", "Tab\tinside"},  // a tab is no line break: kept as pasted
      {"ab", 1, "X\nY", "aXb"},                 // the field's own text around the paste stays
      {"aa", 1, "a\n", "aaa"},
      {"", 0, "\nafter a break", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    const QString pasted = QString::fromUtf8(c.pasted);
    const QString field = QString::fromUtf8(c.field);
    // Repeats the same paste on whichever field it is given. The cursor is set after typing,
    // because typing moves it to the end. The field is checked right after the paste, so a wrong
    // cut shows up here and not only as a failed login later.
    auto paste = [&](QLineEdit* edit) {
      edit->clear();
      QTest::keyClicks(edit, c.before);
      edit->setCursorPosition(c.cursor);
      QApplication::clipboard()->setText(pasted);
      edit->paste();
      EXPECT_EQ(edit->text(), field);
    };
    state_.m_nAccessLevel = model::kAccessFull;
    CChangePassword dialog(state_, nullptr, store_);
    dialog.show();
    Type(dialog, CChangePassword::kIdCurrentFull, "Old-Full");
    paste(Edit(dialog, CChangePassword::kIdNewFull1));
    paste(Edit(dialog, CChangePassword::kIdNewFull2));
    Click(dialog, CChangePassword::kIdChangeFull);
    // Stops the test at once, because the logins below make sense only if the password was
    // changed.
    ASSERT_TRUE(prompt_->asked().empty());

    // Typed at the login and into the file prompt, and pasted there the same way again.
    for (const bool typed : {true, false}) {
      SCOPED_TRACE(typed ? "typed" : "pasted");
      CLogin login(model::kAccessFull, false, nullptr, store_);
      login.show();
      QLineEdit* loginEdit = login.findChild<QLineEdit*>(QString::number(CLogin::kIdPasswordEdit));
      // Typed means the expected first line is entered directly; pasted means the raw text goes
      // through the cut again. Both must give the password that the change dialog stored.
      if (typed) loginEdit->setText(field);
      else paste(loginEdit);
      login.accept();
      EXPECT_EQ(login.ChosenLevel(), model::kAccessFull);

      CPasswordPrompt filePrompt([this](std::string_view text) { return store_.Verify(2, text); });
      filePrompt.show();
      QLineEdit* fileEdit = filePrompt.findChild<QLineEdit*>(QString::number(CPasswordPrompt::kIdPasswordEdit));
      if (typed) fileEdit->setText(field);
      else paste(fileEdit);
      filePrompt.accept();
      EXPECT_EQ(filePrompt.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(prompt_->asked().empty());
    // Back to the password the next case starts from.
    ASSERT_TRUE(store_.Change(2, "Old-Full"));
  }
}

TEST_F(ChangePasswordTest, FailedWriteIsReported) {
  // The full password comes from the default while the settings cannot be read or written.
  PasswordStore withDefault(HashPassword("Default"));
  // SetUp has already written "Old-Full" to the settings, but they can no longer be read, so the
  // dialog has to accept "Default" as the current password.
  MakeSettingsUnwritable();
  CChangePassword dialog(state_, nullptr, withDefault);
  dialog.show();
  Type(dialog, CChangePassword::kIdCurrentFull, "Default");
  Type(dialog, CChangePassword::kIdNewMiddle1, "New");
  Type(dialog, CChangePassword::kIdNewMiddle2, "New");
  Click(dialog, CChangePassword::kIdChangeMiddle);
  // Level, current password and matching entries are all in order, so the failed write is the only
  // thing left to report.
  EXPECT_EQ(AskedTexts(), Texts{login_texts::kChangeMayHaveFailed});
}

}  // namespace
}  // namespace app

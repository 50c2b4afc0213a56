// The modification wizard's page rules, driven through its buttons and keys: the device's
// modification passing its page by itself, the level page and its passwords, the test run, Back
// with nothing chosen, and what the last page hands over.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPalette>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "app/gvz880_doc.h"
#include "app/modification_wizard.h"
#include "app/modification_wizard_texts.h"
#include "app/password_store.h"
#include "app/support/scripted_prompt_scope.h"
#include "app/support/temp_settings.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "platform/bridge.h"

namespace app {
namespace {

// Plays the document behind the wizard's pages. Tests set what the device answers, then read back
// the parameter asked for, the modifications stored and how often the link buttons reached the
// document.
class FakeWizardDocument : public WizardDocument {
public:
  std::string ProgramLinkDescription() override { return "COM1 9600"; }
  void EditProgramNetSettings() override { ++edits; }
  void CheckLink() override { ++checks; }
  // Returns 0 with the value set, or 1 with a status text. That status ends up in the error box
  // the modification page shows, so the tests can look for it there.
  int ReadDeviceParameter(model::Parameter& parameter) override {
    readName = parameter.Name();
    if (!answers) {
      parameter.SetStatus("Таймаут");
      return 1;
    }
    parameter.SetValue(answer);
    return 0;
  }
  int Modification() const override { return modification; }
  void SetModification(int index) override {
    // Keeps the whole sequence, since a wrong index stored on the way and overwritten later would
    // not show in the final value.
    stored.push_back(index);
    modification = index;
  }

  bool answers = true;
  std::string answer = "5";
  std::string readName;
  // Starts at 7, a row no test selects, so finding 7 afterwards means that the page left the
  // document alone.
  int modification = 7;
  std::vector<int> stored;
  int edits = 0, checks = 0;
};

// Builds the four-page wizard around a fake document, a real application state and scripted
// prompts. A test normally sets the device's answer and the last role, calls Start() or
// ToLevelPage(), then clicks and looks at the active page, the state and the settings.
class ModificationWizardTest : public testing::TempSettingsTest {
protected:
  void SetUp() override {
    TempSettingsTest::SetUp();
    state_.Reset();
  }
  void TearDown() override {
    // The wizard goes first because it holds plain pointers to the pages, and the pages go before
    // the base class ends the settings set-up they were used with.
    wizard_.reset();
    pages_ = {};
    TempSettingsTest::TearDown();
  }

  // Can be called again within one test, which the table-driven tests rely on: it drops the old
  // wizard and pages and builds new ones, while doc_, state_ and the prompt record carry over from
  // case to case.
  void Start() {
    wizard_.reset();  // the pages outlive their wizard
    pages_ = {};
    pages_.link = std::make_unique<CPage5>(&doc_, state_);
    pages_.modification = std::make_unique<CPage7>(&doc_);
    pages_.level = std::make_unique<CPage8>(&doc_, state_);
    pages_.ready = std::make_unique<CPage6>();
    wizard_ = std::make_unique<CModificationWizardDlg>();
    // The order of this list is the order in which Next walks the pages. The casts give the braced
    // list one element type, as the pages are of four different classes.
    for (C0WizPage* p : {static_cast<C0WizPage*>(pages_.link.get()), static_cast<C0WizPage*>(pages_.modification.get()),
                         static_cast<C0WizPage*>(pages_.level.get()), static_cast<C0WizPage*>(pages_.ready.get())})
      wizard_->AddPage(p);
    wizard_->ShowFirstPage();
    wizard_->show();
    Settle();
  }
  // Runs what the pages posted.
  void Settle() {
    // Several rounds, because handling one posted event can post another, as when a page moves the
    // wizard on by itself.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // A failed ASSERT here leaves only this helper, not the test that called it, so the tests check
  // the active page after a click that matters.
  void Click(int id) {
    QPushButton* button = wizard_->Button(id);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
  }
  // Finds a control by its id in decimal, which serves as the object name. The page's window must
  // exist, so the page has to have been shown; a wrong id or a wrong type T gives null.
  template <class T>
  T* Control(C0WizPage& page, int id) {
    return page.Window()->findChild<T*>(QString::number(id));
  }
  bool Enabled(int id) { return wizard_->Button(id)->isEnabled(); }
  // To the level page with a device that reports `number`.
  void ToLevelPage(int modificationIndex) {
    // Turns a list index into the number the device would report. The index must lie within
    // kModificationNumbers.
    doc_.answer = std::to_string(kModificationNumbers[modificationIndex]);
    // Queued before Start() because the box naming the device's modification comes up during the
    // Next click below.
    prompt_->QueueAnswer(platform::IDOK);
    Start();
    // One click crosses two pages: the modification page recognises the device and passes itself,
    // so the wizard ends on the level page.
    Click(CWizardDlg::kIdNext);
    ASSERT_EQ(wizard_->ActivePage(), pages_.level.get());
  }

  // Members are destroyed in reverse order, so the state and the document, which the pages were
  // built with, are declared before pages_ and wizard_.
  model::AppState state_;
  FakeWizardDocument doc_;
  // Grouped in a struct so that assigning {} destroys the four pages in one step.
  struct Pages {
    std::unique_ptr<CPage5> link;
    std::unique_ptr<CPage7> modification;
    std::unique_ptr<CPage8> level;
    std::unique_ptr<CPage6> ready;
  } pages_;
  std::unique_ptr<CModificationWizardDlg> wizard_;
  testing::ScriptedPromptScope prompt_;
};

TEST_F(ModificationWizardTest, FirstPageShowsTheLinkAndOnlyNextAndCancel) {
  Start();
  EXPECT_EQ(wizard_->ActivePage(), pages_.link.get());
  EXPECT_FALSE(Enabled(CWizardDlg::kIdBack));
  EXPECT_TRUE(Enabled(CWizardDlg::kIdNext));
  EXPECT_FALSE(Enabled(CWizardDlg::kIdFinish));
  EXPECT_EQ(pages_.link->LinkText(), "COM1 9600");
  // These buttons belong to the page, not to the wizard's button row, so Click() with its wizard
  // lookup cannot reach them.
  QTest::mouseClick(Control<QPushButton>(*pages_.link, CPage5::kIdChange), Qt::LeftButton);
  QTest::mouseClick(Control<QPushButton>(*pages_.link, CPage5::kIdCheck), Qt::LeftButton);
  EXPECT_EQ(doc_.edits, 1);
  EXPECT_EQ(doc_.checks, 1);
  EXPECT_EQ(wizard_->windowTitle(), QString::fromUtf8("Мастер выбора модификации"));
}

TEST_F(ModificationWizardTest, RecognisedDevicePassesTheModificationPageByItself) {
  Start();
  Click(CWizardDlg::kIdNext);
  EXPECT_EQ(doc_.readName, "mod.v");
  ASSERT_EQ(prompt_->asked().size(), 1u);
  EXPECT_EQ(prompt_->asked()[0].text, "У вас прибор модификации №5");
  EXPECT_EQ(prompt_->asked()[0].icon, platform::PromptIcon::Info);
  // A single Next was clicked, so the step from the modification page to the level page was the
  // page's own.
  EXPECT_EQ(wizard_->ActivePage(), pages_.level.get());
  EXPECT_EQ(doc_.modification, 4);  // "Модификация №5" is list index 4
  EXPECT_TRUE(Enabled(CWizardDlg::kIdBack));
}

TEST_F(ModificationWizardTest, BasicDeviceSelectsNothingAndNextWaitsForAChoice) {
  // With this answer the page reports the basic device and picks no row, so it stays open instead
  // of passing itself.
  doc_.answer = "254";
  Start();
  Click(CWizardDlg::kIdNext);
  ASSERT_EQ(prompt_->asked().size(), 1u);
  EXPECT_EQ(prompt_->asked()[0].text, "У вас прибор базовой (основной) модификации");
  EXPECT_EQ(wizard_->ActivePage(), pages_.modification.get());
  auto* list = Control<QListWidget>(*pages_.modification, CPage7::kIdList);
  ASSERT_NE(list, nullptr);
  // Rows 0 to 10 hold modifications 1 to 11, hence "№11" at row 10, and row 11 is the basic
  // device.
  EXPECT_EQ(list->count(), 12);
  EXPECT_EQ(list->item(10)->text(), QString::fromUtf8("Модификация №11"));
  EXPECT_EQ(list->item(11)->text(), QString::fromUtf8(wizard_texts::kStandardDeviceEntry));
  EXPECT_EQ(list->currentRow(), -1);
  EXPECT_FALSE(Enabled(CWizardDlg::kIdNext));

  // Next must be enabled by the selection itself; no events are run between this line and the
  // check.
  list->setCurrentRow(2);
  EXPECT_TRUE(Enabled(CWizardDlg::kIdNext));
  Click(CWizardDlg::kIdNext);
  EXPECT_EQ(wizard_->ActivePage(), pages_.level.get());
  EXPECT_EQ(doc_.modification, 2);
}

TEST_F(ModificationWizardTest, TheBasicDeviceIsChosenLastInTheList) {
  doc_.answer = "254";
  Start();
  Click(CWizardDlg::kIdNext);
  auto* list = Control<QListWidget>(*pages_.modification, CPage7::kIdList);
  ASSERT_NE(list, nullptr);
  list->setCurrentRow(11);
  Click(CWizardDlg::kIdNext);
  EXPECT_EQ(wizard_->ActivePage(), pages_.level.get());
  // The last row is stored as the constant for the basic device, so compare with that constant
  // rather than with row number 11.
  EXPECT_EQ(doc_.modification, kStandardDevice);
  // The level is the user's to choose: only modification 0 fixes it.
  EXPECT_TRUE(Control<QComboBox>(*pages_.level, CPage8::kIdLevel)->isEnabled());
}

TEST_F(ModificationWizardTest, BackWithNothingSelectedStoresNoModification) {
  doc_.answer = "254";
  Start();
  Click(CWizardDlg::kIdNext);
  ASSERT_EQ(wizard_->ActivePage(), pages_.modification.get());
  // The page is left with current row -1, which must not reach the document as a modification.
  Click(CWizardDlg::kIdBack);
  EXPECT_EQ(wizard_->ActivePage(), pages_.link.get());
  EXPECT_FALSE(Enabled(CWizardDlg::kIdBack));
  EXPECT_FALSE(Enabled(CWizardDlg::kIdFinish));
  EXPECT_TRUE(Enabled(CWizardDlg::kIdNext));
  EXPECT_EQ(doc_.modification, 7);  // as it was
  // Looks at the whole record, so a -1 stored on the way fails here even if a later call had put 7
  // back.
  for (int stored : doc_.stored) EXPECT_TRUE(stored >= 0 && stored <= 10) << stored;
  wizard_->OnCancel();  // destruction of the pages leaves it once more
  EXPECT_EQ(doc_.modification, 7);
}

TEST_F(ModificationWizardTest, DeviceWithoutAnswerReportsAndPreselectsModificationZero) {
  // Makes the read return 1 with the status "Таймаут", which the expected message repeats after
  // "Ошибка:".
  doc_.answers = false;
  Start();
  Click(CWizardDlg::kIdNext);
  ASSERT_EQ(prompt_->asked().size(), 1u);
  EXPECT_EQ(prompt_->asked()[0].text, "Не могу опредилить модификацию вашего прибора.\nОшибка: Таймаут");
  EXPECT_EQ(prompt_->asked()[0].icon, platform::PromptIcon::Error);
  EXPECT_EQ(wizard_->ActivePage(), pages_.modification.get());  // waits for the user
  // Row 0 is preselected here, unlike for the basic device, so Next is enabled without a choice,
  // but the page still does not pass itself.
  EXPECT_EQ(Control<QListWidget>(*pages_.modification, CPage7::kIdList)->currentRow(), 0);
  EXPECT_TRUE(Enabled(CWizardDlg::kIdNext));
}

TEST_F(ModificationWizardTest, ModificationZeroFixesTheLevelToFullAndAsksItsPassword) {
  // Stores a known full-access password, so that both the refusal and the acceptance below depend
  // on what is typed.
  ASSERT_TRUE(PasswordStore().Change(model::kAccessFull, "full"));
  ToLevelPage(0);
  auto* level = Control<QComboBox>(*pages_.level, CPage8::kIdLevel);
  auto* password = Control<QLineEdit>(*pages_.level, CPage8::kIdPassword);
  EXPECT_EQ(level->currentIndex(), model::kAccessFull);
  EXPECT_FALSE(level->isEnabled());
  EXPECT_TRUE(password->isEnabled());
  // The fixed level looks fixed: the page's black text on white, given to disabled controls too, left
  // the list looking like one to choose from.
  for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
    EXPECT_NE(level->palette().color(QPalette::Disabled, role), level->palette().color(QPalette::Active, role)) << role;

  password->setText("wrong");
  Click(CWizardDlg::kIdNext);
  EXPECT_EQ(wizard_->ActivePage(), pages_.level.get());
  EXPECT_EQ(prompt_->asked().back().text, "Пароль не верен!");
  // The level is written once the password is accepted, so after a refusal the state still has the
  // value it had after SetUp.
  EXPECT_EQ(state_.m_nAccessLevel, model::kAccessMinimal);

  password->setText("full");
  Click(CWizardDlg::kIdNext);
  EXPECT_EQ(wizard_->ActivePage(), pages_.ready.get());
  EXPECT_EQ(state_.m_nAccessLevel, model::kAccessFull);
  // Accepting a level sets the running state and also stores it as the last role, from which the
  // page opens next time.
  EXPECT_EQ(ReadLastRole(), model::kAccessFull);
  EXPECT_FALSE(Enabled(CWizardDlg::kIdNext));
  EXPECT_TRUE(Enabled(CWizardDlg::kIdFinish));
  // Next is disabled on the last page, so Enter has to fall to Finish.
  EXPECT_TRUE(wizard_->Button(CWizardDlg::kIdFinish)->isDefault());
}

TEST_F(ModificationWizardTest, TheLevelPageSaysWhatItsListAndFieldAreFor) {
  ToLevelPage(0);
  const std::pair<int, const char*> labelled[] = {{CPage8::kIdLevel, "Войти под уровнем доступа:"},
                                                  {CPage8::kIdPassword, "Введите код доступа или пароль:"}};
  const QList<QLabel*> labels = pages_.level->Window()->findChildren<QLabel*>();
  for (const auto& [id, text] : labelled) {
    QWidget* control = Control<QWidget>(*pages_.level, id);
    // Matches by buddy, not by text, so the right wording attached to the wrong control would
    // fail. The buddy link is also what ties a label to its control for keyboard access.
    const auto found = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == control; });
    ASSERT_NE(found, labels.end()) << text;
    EXPECT_EQ((*found)->text().toStdString(), text);
    EXPECT_TRUE((*found)->isVisible());
  }
}

TEST_F(ModificationWizardTest, LevelPasswordRules) {
  // One row of the password rules. The level is written as the last role, so the page opens on it
  // without a selection being made, and -1 opens it with nothing selected.
  struct Case {
    const char* name;
    std::string middlePassword;  // stored; empty: none
    int level;
    std::string typed;
    bool editEnabled;
    bool accepted;
  };
  const Case cases[] = {
      {"minimal needs none", "m1", 0, "", false, true},
      {"middle without a stored password", "", 1, "", false, true},
      {"middle, wrong", "m1", 1, "m2", true, false},
      {"middle, right", "m1", 1, "m1", true, true},
      {"no level chosen", "", -1, "", true, false},
      // Pasted as copied from a line of text: the field keeps the line, not its break.
      {"middle, pasted with its line break", "m1", 1, "m1\r\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs for each row, because the password stored by the previous one is still in the settings.
    // An empty string makes the middle level need no password.
    ASSERT_TRUE(PasswordStore().Change(model::kAccessMiddle, c.middlePassword));
    WriteLastRole(c.level);
    // ToLevelPage() queues one more answer. Together they cover the box about the device and, in a
    // refused case, the box about the password.
    prompt_->QueueAnswer(platform::IDOK);
    // Index 4 leaves the level open to choice; index 0 would fix it to full and make the table
    // meaningless.
    ToLevelPage(4);
    auto* level = Control<QComboBox>(*pages_.level, CPage8::kIdLevel);
    auto* password = Control<QLineEdit>(*pages_.level, CPage8::kIdPassword);
    EXPECT_TRUE(level->isEnabled());
    EXPECT_EQ(level->currentIndex(), c.level);
    EXPECT_EQ(password->isEnabled(), c.editEnabled);
    // A disabled field stands for a level without a password, so nothing is typed there. Pasting,
    // unlike setText(), takes the route a user's copied text takes, including "m1\r\n", which must
    // be accepted as "m1".
    if (password->isEnabled()) {
      password->clear();
      QApplication::clipboard()->setText(QString::fromStdString(c.typed));
      password->paste();
    }
    // A marker that no accepted row produces, as those give 0 or 1. If it is still 2 after Next,
    // the page wrote no level; with "m2" typed for "m1" it must stay 2.
    state_.m_nAccessLevel = 2;
    Click(CWizardDlg::kIdNext);
    EXPECT_EQ(wizard_->ActivePage() == pages_.ready.get(), c.accepted);
    EXPECT_EQ(state_.m_nAccessLevel, c.accepted ? c.level : 2);
    if (c.accepted) {
      EXPECT_EQ(ReadLastRole(), c.level);
    }
    // Closes this case's wizard before the next case rebuilds the pages; an accepted case is still
    // open on the last page.
    wizard_->OnCancel();
  }
}

// Back from the last page leaves Finish enabled on the level page: Finish there takes the level
// the page shows, with its password, not the one the page was passed with before.
TEST_F(ModificationWizardTest, FinishOnTheLevelPageChecksTheLevelItShows) {
  ASSERT_TRUE(PasswordStore().Change(model::kAccessFull, "full"));
  // One row of the Finish test: the level first accepted by Next, the level shown when Finish is
  // pressed, and the outcome. The last field is the access level expected in the state afterwards.
  struct Case {
    const char* name;
    int passedWith;  // the level the page was first left with by Next
    int chosen;      // shown when Finish is pressed
    const char* typed;
    bool finished;
    int level;
  };
  const Case cases[] = {
      {"full chosen, wrong password", model::kAccessMinimal, model::kAccessFull, "wrong", false,
       model::kAccessMinimal},
      {"full chosen, its password", model::kAccessMinimal, model::kAccessFull, "full", true, model::kAccessFull},
      {"minimal chosen after full", model::kAccessFull, model::kAccessMinimal, "", true, model::kAccessMinimal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes the level page open on the level to be passed first, so no selection is needed before
    // Next.
    WriteLastRole(c.passedWith);
    ToLevelPage(4);
    auto* level = Control<QComboBox>(*pages_.level, CPage8::kIdLevel);
    auto* password = Control<QLineEdit>(*pages_.level, CPage8::kIdPassword);
    // The minimal level has its field disabled and passes without a password; full needs the one
    // stored above.
    if (c.passedWith == model::kAccessFull) password->setText("full");
    Click(CWizardDlg::kIdNext);
    ASSERT_EQ(wizard_->ActivePage(), pages_.ready.get());
    ASSERT_EQ(state_.m_nAccessLevel, c.passedWith);
    Click(CWizardDlg::kIdBack);
    ASSERT_EQ(wizard_->ActivePage(), pages_.level.get());
    // Without this the click on Finish below would do nothing, and the refused case would seem to
    // pass.
    ASSERT_TRUE(Enabled(CWizardDlg::kIdFinish));
    // The level comes first, as it decides whether the password field is enabled on the next line.
    level->setCurrentIndex(c.chosen);
    if (password->isEnabled()) password->setText(QString::fromUtf8(c.typed));
    // The record keeps growing over the steps and cases, so the boxes raised by Finish are counted
    // as a difference.
    const std::size_t asked = prompt_->asked().size();
    if (!c.finished) prompt_->QueueAnswer(platform::IDOK);
    Click(CWizardDlg::kIdFinish);
    EXPECT_EQ(wizard_->result() == CWizardDlg::kIdFinish, c.finished);
    EXPECT_EQ(wizard_->isVisible(), !c.finished);
    // In the first case minimal was accepted, full is shown and the password is wrong: the state
    // must stay minimal, not take the level on show.
    EXPECT_EQ(state_.m_nAccessLevel, c.level);
    if (c.finished) {
      EXPECT_EQ(prompt_->asked().size(), asked);
      EXPECT_EQ(ReadLastRole(), c.level);
    } else {
      ASSERT_EQ(prompt_->asked().size(), asked + 1);
      EXPECT_EQ(prompt_->asked().back().text, wizard_texts::kWrongPassword);
      EXPECT_EQ(wizard_->ActivePage(), pages_.level.get());
      wizard_->OnCancel();
    }
  }
}

// Back from the last page to the modification page leaves Finish enabled too. The level was accepted
// for the modification chosen then: another modification must go through the level page again
// before the wizard can finish (modification 0 at the middle level loads the full-access trees, which
// its level page gives only with the full-access password).
TEST_F(ModificationWizardTest, AnotherModificationAfterTheLevelPageNeedsTheLevelPageAgain) {
  ASSERT_TRUE(PasswordStore().Change(model::kAccessFull, "full"));
  // One row per way of revisiting the modification page. A negative value encodes two selections:
  // another row first, then the original one.
  struct Case {
    const char* name;
    int chosen;  // the row chosen on the modification page after going back to it
    bool finishEnabled;
  };
  const Case cases[] = {
      {"the same modification", 4, true},
      {"modification 0", 0, false},
      {"another one, then back to the first", -4, false},
  };
  // The middle level without a stored password of its own: it needs no password at all.
  ASSERT_TRUE(PasswordStore().Change(model::kAccessMiddle, ""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round ends by storing the level it accepted as the last role, and modification 0 stores
    // full, so the middle level is set again.
    WriteLastRole(model::kAccessMiddle);
    ToLevelPage(4);
    Click(CWizardDlg::kIdNext);
    ASSERT_EQ(wizard_->ActivePage(), pages_.ready.get());
    ASSERT_EQ(state_.m_nAccessLevel, model::kAccessMiddle);
    // The first Back leads to the level page, the second to the modification page, which must now
    // stay open although the device is a recognised one.
    Click(CWizardDlg::kIdBack);
    Click(CWizardDlg::kIdBack);
    ASSERT_EQ(wizard_->ActivePage(), pages_.modification.get());
    ASSERT_TRUE(Enabled(CWizardDlg::kIdFinish));
    auto* list = Control<QListWidget>(*pages_.modification, CPage7::kIdList);
    // For -4 this selects row 4 - 1 = 3, and the next line selects row 4. The choice ends where it
    // began, but the change in between already cancels the earlier acceptance.
    if (c.chosen < 0) list->setCurrentRow(-c.chosen - 1);
    list->setCurrentRow(c.chosen < 0 ? -c.chosen : c.chosen);
    EXPECT_EQ(Enabled(CWizardDlg::kIdFinish), c.finishEnabled);
    // Clicked in the disabled cases too: a disabled button ignores the click, so the wizard must
    // still be visible.
    Click(CWizardDlg::kIdFinish);
    EXPECT_EQ(wizard_->isVisible(), !c.finishEnabled);
    if (c.finishEnabled) {
      // The row was not changed, so the wizard has finished here and the way through the level
      // page below does not apply.
      EXPECT_EQ(doc_.modification, 4);
      continue;
    }
    // The way on checks the level for the new choice and opens Finish again.
    Click(CWizardDlg::kIdNext);
    ASSERT_EQ(wizard_->ActivePage(), pages_.level.get());
    // Modification 0 fixes the level to full and asks its password, while row 4 reopens at the
    // middle level, which has none here.
    if (c.chosen == 0) Control<QLineEdit>(*pages_.level, CPage8::kIdPassword)->setText("full");
    Click(CWizardDlg::kIdNext);
    ASSERT_EQ(wizard_->ActivePage(), pages_.ready.get());
    EXPECT_TRUE(Enabled(CWizardDlg::kIdFinish));
    Click(CWizardDlg::kIdFinish);
    EXPECT_FALSE(wizard_->isVisible());
    EXPECT_EQ(wizard_->result(), CWizardDlg::kIdFinish);
    EXPECT_EQ(doc_.modification, c.chosen < 0 ? -c.chosen : c.chosen);
    // Shows what the second pass is for: with modification 0 the accepted middle level is replaced
    // by full, and only after its password was given.
    EXPECT_EQ(state_.m_nAccessLevel, c.chosen == 0 ? model::kAccessFull : model::kAccessMiddle);
  }
}

TEST_F(ModificationWizardTest, TestRunCancelsOnTheFirstPage) {
  // Set before Start(), since the first page cancels as the wizard opens. The wizard has to end up
  // hidden although Start() calls show().
  state_.m_dwModeFlags = model::kModeTest;
  Start();
  EXPECT_EQ(wizard_->result(), CWizardDlg::kIdCancel);
  EXPECT_FALSE(wizard_->isVisible());
  EXPECT_FALSE(pages_.link->IsCreated());
  EXPECT_EQ(doc_.readName, "");  // the device is never asked
}

TEST_F(ModificationWizardTest, LastPageHandsOverTheStatesTakenWhenItWasLastLeft) {
  WriteLastRole(model::kAccessMinimal);
  ToLevelPage(4);
  Click(CWizardDlg::kIdNext);  // minimal level: no password
  ASSERT_EQ(wizard_->ActivePage(), pages_.ready.get());
  auto* autoRead = Control<QCheckBox>(*pages_.ready, CPage6::kIdAutoRead);
  auto* immediate = Control<QCheckBox>(*pages_.ready, CPage6::kIdImmediateWrite);
  // The starting states differ from each other, so a mix-up of the two boxes would show.
  EXPECT_TRUE(autoRead->isChecked());
  EXPECT_FALSE(immediate->isChecked());
  immediate->setChecked(true);
  Click(CWizardDlg::kIdBack);  // leaving takes them in
  Click(CWizardDlg::kIdNext);
  ASSERT_EQ(wizard_->ActivePage(), pages_.ready.get());
  autoRead->setChecked(false);  // never taken in: Cancel follows
  Click(CWizardDlg::kIdCancel);
  EXPECT_EQ(wizard_->result(), CWizardDlg::kIdCancel);
  // Auto read is still true from the moment of Back, since unchecking it afterwards was followed
  // by Cancel; immediate write was checked before Back and so was taken in.
  EXPECT_TRUE(pages_.ready->AutoRead());
  EXPECT_TRUE(pages_.ready->ImmediateWrite());
}

TEST_F(ModificationWizardTest, EnterPressesTheDefaultButtonAndTabFocusesIt) {
  WriteLastRole(model::kAccessMinimal);
  ToLevelPage(4);
  Click(CWizardDlg::kIdNext);
  ASSERT_EQ(wizard_->ActivePage(), pages_.ready.get());
  auto* immediate = Control<QCheckBox>(*pages_.ready, CPage6::kIdImmediateWrite);
  immediate->setFocus();
  immediate->setChecked(true);
  // Tab from the last check box must go to Finish, which is the default button on this page.
  QTest::keyClick(immediate, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), wizard_->Button(CWizardDlg::kIdFinish));
  // Sent to the check box itself, not to the focused button, so it tests that Enter in an ordinary
  // control reaches the default button.
  QTest::keyClick(immediate, Qt::Key_Return);
  EXPECT_EQ(wizard_->result(), CWizardDlg::kIdFinish);
  // Finish takes in the check boxes as leaving the page does. The value is read from the page
  // object, whose window is already gone, as the next check shows.
  EXPECT_TRUE(pages_.ready->ImmediateWrite());
  EXPECT_FALSE(pages_.ready->IsCreated());
}

TEST_F(ModificationWizardTest, EnterOnAFocusedButtonPressesThatButton) {
  // Needed because Enter on Next below leads through the modification page, which reports the
  // recognised device.
  prompt_->QueueAnswer(platform::IDOK);  // the device's modification
  Start();
  auto* text = Control<QWidget>(*pages_.link, CPage5::kIdText);
  ASSERT_NE(text, nullptr);
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Tab);  // "Выход" takes the focus and becomes the default
  QPushButton* cancel = wizard_->Button(CWizardDlg::kIdCancel);
  ASSERT_EQ(QApplication::focusWidget(), cancel);
  // Moves back from Cancel to Next. The default role has to follow the focus, or Enter would still
  // press Cancel, which had just become the default.
  QTest::keyClick(cancel, Qt::Key_Backtab);
  QPushButton* next = wizard_->Button(CWizardDlg::kIdNext);
  ASSERT_EQ(QApplication::focusWidget(), next);
  QTest::keyClick(next, Qt::Key_Return);
  // The key was sent without Click(), so the events posted by the pages have to be run here before
  // the result is checked.
  Settle();
  EXPECT_NE(wizard_->result(), CWizardDlg::kIdCancel);
  EXPECT_TRUE(wizard_->isVisible());
  EXPECT_EQ(wizard_->ActivePage(), pages_.level.get());
}

TEST_F(ModificationWizardTest, TheWizardKeepsItsSizeAndButtonsFromPageToPage) {
  // A page that is wider than the first one must not move the buttons under the mouse: on the last
  // page "< Назад" would stand where "Вперед >" was clicked on the page before.
  WriteLastRole(model::kAccessMinimal);
  prompt_->QueueAnswer(platform::IDOK);  // the device's modification
  Start();
  // Size and button positions are taken on the first page and serve as the reference for the later
  // ones.
  const QSize size = wizard_->size();
  const QRect next = wizard_->Button(CWizardDlg::kIdNext)->geometry();
  const QRect back = wizard_->Button(CWizardDlg::kIdBack)->geometry();
  for (C0WizPage* page : {static_cast<C0WizPage*>(pages_.level.get()), static_cast<C0WizPage*>(pages_.ready.get())}) {
    // The first round goes from the link page to the level page, since the modification page
    // passes itself; the second reaches the last page, as the minimal level needs no password.
    Click(CWizardDlg::kIdNext);
    ASSERT_EQ(wizard_->ActivePage(), page);
    EXPECT_EQ(wizard_->size(), size) << page->TemplateId();
    EXPECT_EQ(wizard_->Button(CWizardDlg::kIdNext)->geometry(), next) << page->TemplateId();
    EXPECT_EQ(wizard_->Button(CWizardDlg::kIdBack)->geometry(), back) << page->TemplateId();
    // Every page fits: its window has at least the room its controls ask for.
    EXPECT_GE(page->Window()->width(), page->Window()->minimumSizeHint().width()) << page->TemplateId();
  }
}

}  // namespace
}  // namespace app

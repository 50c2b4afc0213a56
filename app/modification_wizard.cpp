/*
 * Runs a four-page wizard: link settings, device modification, access level, and a last page with
 * two start options. CWizardDlg owns the buttons and moves between the pages; a page can refuse a
 * move through its return values and stores its choice when it is left or finished. The
 * modification goes to the document, the level to the application state, and the two options come
 * back in the result. Pages reach the document through the WizardDocument interface, which an
 * adapter at the end implements for CGVZ880Doc. Page windows are built early for their size, but a
 * page is created only when first shown.
 */
#include "app/wait_cursor.h"
#include "app/modification_wizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/gvz880_doc.h"
#include "app/login_dialog.h"
#include "app/login_dialog_texts.h"
#include "app/modification_wizard_texts.h"
#include "app/password_edit.h"
#include "app/qt_prompt.h"
#include "link/exchange_operations.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace app {
namespace {

namespace texts = wizard_texts;

// List rows below this number are indexes of modifications; the row equal to it is the standard
// device, added last. This holds only while the lists of names and numbers have the same length.
constexpr int kListCount = static_cast<int>(std::size(kModificationNumbers));
constexpr const char* kReadyText =
    "После нажатия кнопки \"Готово\" программа загрузит конфигурацию выбранной модификации.";

QString Qt8(const char* utf8) { return QString::fromUtf8(utf8); }

void ShowBox(const std::string& text, platform::PromptIcon icon) {
  platform::ShowPrompt({std::string(), text, icon, platform::PromptButtons::Ok});
}

// Black text on white for the page and everything on it; a disabled control keeps the grey text that
// shows it cannot be used.
void PaintWhite(QWidget& window) {
  QPalette palette = window.palette();
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
    palette.setColor(role, Qt::white);
  for (auto group : {QPalette::Active, QPalette::Inactive})
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      palette.setColor(group, role, Qt::black);
  window.setPalette(palette);
  // A child widget does not fill its own background by default, so the white would not show behind
  // the controls.
  window.setAutoFillBackground(true);
}

}  // namespace

// The page's window; Tab anywhere on it goes to the wizard's default button.
class PageWindow : public QWidget {
public:
  PageWindow(C0WizPage& page, QWidget* parent) : QWidget(parent), m_Page(page) {}

protected:
  // Qt passes Tab and Shift+Tab from a control up to its parent widget, so this one override
  // catches both for the whole page. Returning true tells Qt that the focus has been dealt with.
  bool focusNextPrevChild(bool) override {
    m_Page.OnTab();
    return true;
  }

private:
  C0WizPage& m_Page;
};

// --- C0WizPage ---------------------------------------------------------------------------------

C0WizPage::~C0WizPage() { delete m_pWindow; }

// Makes the window without creating the page, and may be called repeatedly: a second call keeps
// the window. After a failure m_pWindow is still unset, so a later call tries again.
bool C0WizPage::Build(QWidget* parent) {
  if (m_pWindow) return true;
  auto* window = new PageWindow(*this, parent);
  SetControlId(window, m_nTemplateId);
  PaintWhite(*window);
  if (!BuildControls(*window)) {
    delete window;
    return false;
  }
  window->hide();
  m_pWindow = window;
  return true;
}

// For a page whose window was built for its size but which was never shown. OnDestroyPage is not
// called, because OnCreatePage never ran; a created page has to go through Destroy.
void C0WizPage::DiscardWindow() {
  if (m_bCreated) return;
  delete m_pWindow;
  m_pWindow = nullptr;
}

bool C0WizPage::Create(CWizardDlg& wizard, QWidget* parent) {
  if (!Build(parent)) return false;
  m_pWizard = &wizard;
  // Set before OnCreatePage, since Destroy does nothing for a page that is not marked as created
  // and a failed creation would leave its window behind. The wizard pointer is set first too, as
  // pages post to the wizard from OnCreatePage.
  m_bCreated = true;
  if (!OnCreatePage()) {
    Destroy();
    return false;
  }
  return true;
}

void C0WizPage::Destroy() {
  if (!m_bCreated) return;
  // Called while the window and its controls still exist.
  OnDestroyPage();
  delete m_pWindow;
  m_pWindow = nullptr;
  m_bCreated = false;
  m_bActive = false;
}

QLabel* C0WizPage::MakeCaption(QWidget& window, const char* text, int id) {
  auto* caption = new QLabel(Qt8(text), &window);
  QFont font = caption->font();
  font.setPixelSize(16);
  font.setWeight(QFont::Bold);
  caption->setFont(font);
  SetControlId(caption, id);
  return caption;
}

void C0WizPage::OnTab() {
  if (m_pWizard) m_pWizard->FocusDefaultButton();
}

// --- CWizardDlg --------------------------------------------------------------------------------

CWizardDlg::CWizardDlg(QWidget* parent) : QDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  m_pPlaceholder = new QStackedWidget(this);
  layout->addWidget(m_pPlaceholder, 1);
  auto* buttons = new QHBoxLayout;
  auto makeButton = [&](const char* text, int id) {
    auto* button = new QPushButton(Qt8(text), this);
    SetControlId(button, id);
    // Qt makes a focused auto-default button the default one, which would override the choice made
    // by SetDefaultButton.
    button->setAutoDefault(false);
    buttons->addWidget(button);
    return button;
  };
  buttons->addStretch();
  m_pBack = makeButton(texts::kBack, kIdBack);
  m_pNext = makeButton(texts::kNext, kIdNext);
  m_pFinish = makeButton(texts::kFinish, kIdFinish);
  m_pCancel = makeButton(texts::kCancel, kIdCancel);
  layout->addLayout(buttons);
  connect(m_pBack, &QPushButton::clicked, this, [this] { OnBack(); });
  connect(m_pNext, &QPushButton::clicked, this, [this] { OnNext(); });
  connect(m_pFinish, &QPushButton::clicked, this, [this] { OnFinish(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CWizardDlg::~CWizardDlg() { DestroyPages(); }

QPushButton* CWizardDlg::Button(int id) const {
  switch (id) {
    case kIdBack: return m_pBack;
    case kIdNext: return m_pNext;
    case kIdFinish: return m_pFinish;
    case kIdCancel: return m_pCancel;
    default: return nullptr;
  }
}

void CWizardDlg::EnableButton(int id, bool enable) {
  if (QPushButton* button = Button(id)) button->setEnabled(enable);
}

int CWizardDlg::IndexOf(const C0WizPage* page) const {
  for (std::size_t i = 0; i < m_Pages.size(); ++i)
    if (m_Pages[i] == page) return static_cast<int>(i);
  return -1;
}

void CWizardDlg::ShowFirstPage() {
  HideActivePage();
  // The controls of every page are laid out now, so that the wizard takes the size of its largest
  // page at once; grown page by page it moved its buttons under the mouse. A page still becomes
  // "created" (and reads the device) only when it is first shown.
  for (C0WizPage* page : m_Pages)
    if (page->Build(m_pPlaceholder) && m_pPlaceholder->indexOf(page->Window()) < 0)
      m_pPlaceholder->addWidget(page->Window());
  // The buttons get their state before the page is shown, so that a change made by its OnSetActive
  // stands. A wizard of one page starts with Finish enabled instead of Next.
  m_pBack->setEnabled(false);
  const bool single = m_Pages.size() < 2;
  m_pFinish->setEnabled(single);
  m_pNext->setEnabled(!single);
  if (!m_Pages.empty()) ShowPage(m_Pages.front());
}

// Creates the new page before leaving the old one, so if creation fails the old page stays active.
// The old page can also refuse to be left; the new one then remains created but hidden, and a
// later call does not create it again.
bool CWizardDlg::ShowPage(C0WizPage* page) {
  if (!page) return false;
  page->m_pWizard = this;
  if (!page->IsCreated() && !page->Create(*this, m_pPlaceholder)) return false;
  if (m_pPlaceholder->indexOf(page->Window()) < 0) m_pPlaceholder->addWidget(page->Window());
  // The old page is left before the new one gets OnSetActive: CPage7 hands its modification to the
  // document on leaving, and CPage8 reads it on arrival. Creation happens earlier still, which is
  // why CPage8 fills its list in OnSetActive and not in OnCreatePage.
  if (!HideActivePage()) return false;
  page->Window()->setEnabled(true);
  m_pPlaceholder->setCurrentWidget(page->Window());
  page->Window()->show();
  // Paints the page at once, before OnSetActive runs, instead of waiting for the event loop.
  page->Window()->repaint();
  page->OnSetActive();
  page->m_bActive = true;
  m_pActivePage = page;
  return true;
}

bool CWizardDlg::HideActivePage() {
  if (!m_pActivePage) return true;
  if (!m_pActivePage->OnKillActive()) return false;
  if (QWidget* window = m_pActivePage->Window()) window->hide();
  m_pActivePage->m_bActive = false;
  m_pActivePage = nullptr;
  return true;
}

void CWizardDlg::OnNext() {
  // The state of the button is tested here as well, because PostNext calls this without a click.
  if (!m_pActivePage || !m_pNext->isEnabled()) return;
  if (m_pActivePage->OnWizardNext() != 0) return;
  const int index = IndexOf(m_pActivePage);
  if (index < 0 || index + 1 >= static_cast<int>(m_Pages.size())) return;
  C0WizPage* next = m_Pages[static_cast<std::size_t>(index + 1)];
  if (!ShowPage(next)) return;
  // True when the page just shown is the last: with four pages, a step from index 2 to index 3
  // gives 2 + 2 == 4. Finish then becomes the default button and takes the focus.
  if (index + 2 == static_cast<int>(m_Pages.size())) {
    m_pNext->setEnabled(false);
    m_pFinish->setEnabled(true);
    SetDefaultButton(m_pFinish);
    m_pFinish->setFocus();
  }
  m_pBack->setEnabled(true);
}

void CWizardDlg::OnBack() {
  if (!m_pActivePage || !m_pBack->isEnabled()) return;
  if (m_pActivePage->OnWizardBack() != 0) return;
  const int index = IndexOf(m_pActivePage);
  if (index <= 0) return;
  if (!ShowPage(m_Pages[static_cast<std::size_t>(index - 1)])) return;
  // Here the first page has been reached. A step back from the last page to the level page leaves
  // Finish enabled, and CPage8 then checks the password when Finish is pressed.
  if (index == 1) {
    m_pBack->setEnabled(false);
    m_pFinish->setEnabled(false);
  }
  m_pNext->setEnabled(true);
}

// The active page is asked to let go first, then every created page to finish; one refusal keeps
// the wizard open. OnKillActive is called directly and not through HideActivePage, so IsActive
// still holds for the page in view when its OnWizardFinish runs.
void CWizardDlg::OnFinish() {
  if (!m_pFinish->isEnabled()) return;
  if (m_pActivePage && !m_pActivePage->OnKillActive()) return;
  for (C0WizPage* page : m_Pages)
    if (page->IsCreated() && !page->OnWizardFinish()) return;
  done(kIdFinish);
}

void CWizardDlg::OnCancel() {
  for (C0WizPage* page : m_Pages)
    if (page->IsCreated() && !page->OnQueryCancel()) return;
  done(kIdCancel);
}

void CWizardDlg::PostNext() {
  // A zero timer runs the step from the event loop, after the page that asked for it has been
  // fully created and shown. With the dialog as context, the call is dropped if the dialog is
  // destroyed first.
  QTimer::singleShot(0, this, [this] { OnNext(); });
}

void CWizardDlg::PostCancel() {
  QTimer::singleShot(0, this, [this] { OnCancel(); });
}

// Closing the window arrives here through QDialog, so the pages are asked as for the Cancel
// button. OnCancel ends with done, not reject, and so does not come back here.
void CWizardDlg::reject() { OnCancel(); }

void CWizardDlg::done(int result) {
  QDialog::done(result);
  DestroyPages();
}

// Runs from done and again from the destructor; the second time finds pages that are already
// destroyed. Each created page gets OnKillActive here even if it was left earlier, so that method
// has to bear repeated calls.
void CWizardDlg::DestroyPages() {
  for (C0WizPage* page : m_Pages) {
    if (!page->IsCreated()) {
      page->DiscardWindow();
      continue;
    }
    if (!page->OnKillActive()) continue;
    page->Destroy();
  }
  m_pActivePage = nullptr;
}

void CWizardDlg::SetDefaultButton(QPushButton* button) {
  for (QPushButton* b : {m_pFinish, m_pNext, m_pBack, m_pCancel}) b->setDefault(b == button);
}

void CWizardDlg::PressDefaultButton() {
  for (QPushButton* b : {m_pFinish, m_pNext, m_pBack, m_pCancel}) {
    // A disabled default button ends the search: Enter then does nothing and no other button is
    // pressed in its place.
    if (b->isDefault()) {
      if (b->isEnabled()) b->click();
      return;
    }
  }
}

void CWizardDlg::FocusDefaultButton() {
  const std::initializer_list<QPushButton*> order = {m_pFinish, m_pBack, m_pNext, m_pCancel};
  for (QPushButton* b : order) {
    if (b->isEnabled() && b->isDefault()) {
      b->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  // Without a usable default the last enabled button of this order becomes it. Back on the first
  // page, for example, Finish may still be the default but is disabled; Next and Cancel are
  // enabled, and Cancel is chosen.
  QPushButton* last = nullptr;
  for (QPushButton* b : order)
    if (b->isEnabled()) last = b;
  if (!last) return;
  SetDefaultButton(last);
  last->setFocus(Qt::TabFocusReason);
}

void CWizardDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // A button that has the focus is the one Enter presses, as in any dialog; otherwise "Вперед >"
    // reached by Shift+Tab pressed the default "Выход", which at start-up ends the program.
    for (QPushButton* b : {m_pFinish, m_pNext, m_pBack, m_pCancel}) {
      if (b->hasFocus() && b->isEnabled()) {
        // The pressed button becomes the default too, so a later Tab returns to it, unless the
        // click sets another one as OnNext does on reaching the last page.
        SetDefaultButton(b);
        b->click();
        event->accept();
        return;
      }
    }
    PressDefaultButton();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    OnCancel();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

CModificationWizardDlg::CModificationWizardDlg(QWidget* parent) : CWizardDlg(parent) {
  setWindowTitle(Qt8(texts::kWizardTitle));
  SetControlId(this, kTemplateId);
}

// --- CPage5: the link ----------------------------------------------------------------------------

CPage5::CPage5(WizardDocument* document, model::AppState& state)
    : C0WizPage(6144), m_pDocument(document), m_State(state), m_strLinkText(texts::kLinkTextInitial) {}

bool CPage5::BuildControls(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(MakeCaption(window, texts::kPageLinkCaption, 6015));
  m_pText = new QPlainTextEdit(&window);
  m_pText->setReadOnly(true);
  m_pText->setTabChangesFocus(true);
  SetControlId(m_pText, kIdText);
  layout->addWidget(m_pText, 1);
  auto* buttons = new QHBoxLayout;
  auto* change = new QPushButton(Qt8(texts::kChangeButton), &window);
  auto* check = new QPushButton(Qt8(texts::kCheckButton), &window);
  SetControlId(change, kIdChange);
  SetControlId(check, kIdCheck);
  change->setAutoDefault(false);
  check->setAutoDefault(false);
  buttons->addWidget(change);
  buttons->addWidget(check);
  buttons->addStretch();
  layout->addLayout(buttons);
  // The window is the context of both connections, so they end with it. The link description is
  // read again after each action, since the text in the page is only a copy.
  QObject::connect(change, &QPushButton::clicked, &window, [this] {
    if (m_pDocument) m_pDocument->EditProgramNetSettings();
    RefreshLinkText();
  });
  QObject::connect(check, &QPushButton::clicked, &window, [this] {
    if (m_pDocument) m_pDocument->CheckLink();
    RefreshLinkText();
  });
  return true;
}

bool CPage5::OnCreatePage() {
  // A test run never passes the wizard.
  if (m_State.m_dwModeFlags.load() & model::kModeTest) {
    // Posted, because a direct cancel would destroy this page in the middle of its own creation.
    // ShowFirstPage also runs before exec, and the posted call is carried out once exec has a loop
    // that it can end.
    if (Wizard()) Wizard()->PostCancel();
    return true;
  }
  m_pText->setPlainText(ToQt(m_strLinkText));
  return true;
}

void CPage5::OnSetActive() { RefreshLinkText(); }

void CPage5::RefreshLinkText() {
  if (m_pDocument) m_strLinkText = m_pDocument->ProgramLinkDescription();
  if (m_pText) m_pText->setPlainText(ToQt(m_strLinkText));
}

// --- CPage7: the modification ------------------------------------------------------------------

CPage7::CPage7(WizardDocument* document) : C0WizPage(6148), m_pDocument(document) {}
CPage7::~CPage7() = default;

bool CPage7::BuildControls(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(MakeCaption(window, texts::kPageModificationCaption, 6017));
  m_pList = new QListWidget(&window);
  SetControlId(m_pList, kIdList);
  layout->addWidget(m_pList, 1);
  QObject::connect(m_pList, &QListWidget::currentRowChanged, &window, [this](int row) {
    // Filling the list in OnCreatePage changes the row while the page is not yet active; such
    // changes must not touch the buttons of the page still in view. OnSetActive sets Next for the
    // final row.
    if (!Wizard() || !IsActive()) return;
    Wizard()->EnableButton(CWizardDlg::kIdNext, row >= 0);
    // Back from the last page leaves Finish enabled here, but the level was accepted for the
    // modification chosen before: another one goes through the level page again (modification 0
    // fixes the level to full access with its password).
    Wizard()->EnableButton(CWizardDlg::kIdFinish, false);
  });
  return true;
}

// Reads the number from the device and reports the outcome in a box. Returns 0 when the read
// fails, so the caller must look at the parameter's status to tell that from a number.
int CPage7::ReadModificationNumber() {
  if (!m_pDocument) return 0;
  WaitCursor wait;
  if (m_pDocument->ReadDeviceParameter(*m_pModParameter) == 0) {
    const int number = static_cast<int>(platform::text::AtoI(m_pModParameter->Value()));
    ShowBox(number == kBasicModificationNumber ? std::string(texts::kBasicModification)
                                               : platform::text::Format(texts::kModificationNumber, number),
            platform::PromptIcon::Info);
    return number;
  }
  ShowBox(std::string(texts::kModificationUnknown) + m_pModParameter->Status(), platform::PromptIcon::Error);
  return 0;
}

bool CPage7::OnCreatePage() {
  // Made before ReadModificationNumber, which uses it without a test.
  m_pModParameter = std::make_unique<model::Parameter>("mod.v");
  m_pModParameter->SetType("DEC_dot");
  const int number = ReadModificationNumber();
  m_pList->clear();
  for (const char* name : texts::kModificationNames) m_pList->addItem(Qt8(name));
  // The standard device last: a device that reports it is told so by the box above and picks it here.
  m_pList->addItem(Qt8(texts::kStandardDeviceEntry));
  int selected = -1;
  for (int i = 0; i < kListCount; ++i)
    if (kModificationNumbers[i] == number) selected = i;
  m_pList->setCurrentRow(selected);
  // A matching row alone is not enough to go on: the 0 of a failed read is compared with the table
  // as well. The status must be empty and the value must not be the no-data text.
  if (selected >= 0 && m_pModParameter->Status().empty() && m_pModParameter->Value() != model::texts::kNoData &&
      Wizard()) {
    Wizard()->PostNext();  // a recognised device passes this page by itself
  }
  return true;
}

void CPage7::OnSetActive() {
  if (Wizard()) Wizard()->EnableButton(CWizardDlg::kIdNext, m_pList->currentRow() >= 0);
}

bool CPage7::OnKillActive() {
  // Nothing selected leaves the document's modification as it was: an index outside the list
  // would choose archives that do not exist.
  const int row = m_pList ? m_pList->currentRow() : -1;
  // A row below kListCount is passed on as the index of the modification, not as its number; the
  // row equal to kListCount becomes kStandardDevice.
  if (m_pDocument && row >= 0 && row < kListCount) m_pDocument->SetModification(row);
  if (m_pDocument && row == kListCount) m_pDocument->SetModification(kStandardDevice);
  return true;
}

// --- CPage8: the access level --------------------------------------------------------------------

CPage8::CPage8(WizardDocument* document, model::AppState& state, PasswordStore passwords)
    : C0WizPage(6149), m_pDocument(document), m_State(state), m_Passwords(std::move(passwords)) {}

bool CPage8::BuildControls(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(MakeCaption(window, texts::kPageLevelCaption, 6018));
  m_pLevel = new QComboBox(&window);
  SetControlId(m_pLevel, kIdLevel);
  m_pPassword = MakePasswordEdit(&window);
  SetControlId(m_pPassword, kIdPassword);
  // The same words as the login dialog's: without them the page shows a list and a field that say
  // nothing of what they are for.
  for (auto [text, control] : {std::pair<const char*, QWidget*>{login_texts::kLoginLevelLabel, m_pLevel},
                               {login_texts::kLoginPasswordLabel, m_pPassword}}) {
    auto* label = new QLabel(Qt8(text), &window);
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addWidget(control);
  }
  layout->addStretch();
  QObject::connect(m_pLevel, &QComboBox::currentIndexChanged, &window, [this](int index) {
    // The position is used as the level itself, so the order in which OnSetActive adds the items
    // must agree with the model's access constants.
    m_nLevel = index;
    UpdatePasswordEdit();
  });
  return true;
}

void CPage8::OnSetActive() {
  // Clearing and filling the list would send index changes and overwrite m_nLevel on the way. With
  // the signals blocked, the level and the password field are set by hand at the end. The refill
  // on every visit takes in a modification changed after going back.
  const QSignalBlocker block(m_pLevel);
  m_pLevel->clear();
  for (const char* level : {login_texts::kLevelMinimal, login_texts::kLevelMiddle, login_texts::kLevelFull})
    m_pLevel->addItem(Qt8(level));
  int index = ReadLastRole();
  const bool modificationZero = m_pDocument && m_pDocument->Modification() == 0;
  if (modificationZero) index = model::kAccessFull;
  // A stored role outside the list selects nothing; the password field stays enabled, but
  // CheckPassword refuses until a level is picked.
  if (index < 0 || index >= m_pLevel->count()) index = -1;
  m_pLevel->setCurrentIndex(index);
  m_pLevel->setEnabled(!modificationZero);
  m_nLevel = index;
  UpdatePasswordEdit();
  m_pPassword->setFocus();
}

void CPage8::UpdatePasswordEdit() {
  const bool middleEmpty = m_Passwords.IsEmpty(model::kAccessMiddle);
  // A password typed for full access is not carried over to a lower level. For a middle level
  // without a stored password the field is also disabled, so Verify gets an empty text.
  if (m_nLevel == model::kAccessMinimal || m_nLevel == model::kAccessMiddle) m_pPassword->clear();
  const bool disabled = m_nLevel == model::kAccessMinimal || (m_nLevel == model::kAccessMiddle && middleEmpty);
  m_pPassword->setEnabled(!disabled);
}

// Checks the selection shown now. The last role and the application's access level are written
// only after acceptance; a refusal shows a box and leaves both as they were.
bool CPage8::CheckPassword() {
  m_nLevel = m_pLevel->currentIndex();
  m_strPassword = m_pPassword->text().toStdString();
  const bool accepted = m_nLevel == model::kAccessMinimal ||
                        ((m_nLevel == model::kAccessMiddle || m_nLevel == model::kAccessFull) &&
                         m_Passwords.Verify(m_nLevel, m_strPassword));
  std::fill(m_strPassword.begin(), m_strPassword.end(), '\0');  // not kept in the clear
  m_strPassword.clear();
  if (!accepted) {
    ShowBox(texts::kWrongPassword, platform::PromptIcon::Error);
    return false;
  }
  WriteLastRole(m_nLevel);
  m_State.m_nAccessLevel = m_nLevel;
  return true;
}

int CPage8::OnWizardNext() { return CheckPassword() ? 0 : -1; }

// When another page is active, the level was already checked by OnWizardNext on the way past this
// one.
bool CPage8::OnWizardFinish() { return !IsActive() || CheckPassword(); }

// --- CPage6: ready -------------------------------------------------------------------------------

CPage6::CPage6() : C0WizPage(6146) {}

bool CPage6::BuildControls(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(MakeCaption(window, texts::kPageReadyCaption, 6016));
  auto* text = new QLabel(Qt8(kReadyText), &window);
  text->setWordWrap(true);
  layout->addWidget(text);
  m_pAutoRead = new QCheckBox(Qt8(texts::kAutoReadCheck), &window);
  m_pImmediateWrite = new QCheckBox(Qt8(texts::kImmediateWriteCheck), &window);
  SetControlId(m_pAutoRead, kIdAutoRead);
  SetControlId(m_pImmediateWrite, kIdImmediateWrite);
  m_pAutoRead->setChecked(m_bAutoRead);
  m_pImmediateWrite->setChecked(m_bImmediateWrite);
  layout->addWidget(m_pAutoRead);
  layout->addWidget(m_pImmediateWrite);
  layout->addStretch();
  return true;
}

// Copies the boxes into members, which outlive the page's window: the result is read after done
// has deleted the controls.
void CPage6::TakeStates() {
  m_bAutoRead = m_pAutoRead->isChecked();
  m_bImmediateWrite = m_pImmediateWrite->isChecked();
}

int CPage6::OnWizardBack() {
  // Saved on leaving, because Finish can also be pressed on an earlier page, where OnWizardFinish
  // no longer reads the boxes.
  TakeStates();
  return 0;
}

bool CPage6::OnWizardFinish() {
  if (IsActive()) TakeStates();
  return true;
}

// --- running it ------------------------------------------------------------------------------------

ModificationWizardResult RunModificationWizard(WizardDocument& document, model::AppState& state, QWidget* parent) {
  // The pages are declared before the wizard and so destroyed after it: the wizard's destructor
  // still calls into them.
  CPage5 link(&document, state);
  CPage7 modification(&document);
  CPage8 level(&document, state);
  CPage6 ready;
  CModificationWizardDlg wizard(parent);
  for (C0WizPage* page : std::initializer_list<C0WizPage*>{&link, &modification, &level, &ready})
    wizard.AddPage(page);
  wizard.ShowFirstPage();
  const int result = wizard.exec();
  return {result == CWizardDlg::kIdFinish ? CWizardDlg::kIdFinish : CWizardDlg::kIdCancel, ready.AutoRead(),
          ready.ImmediateWrite()};
}

namespace {

ProgramNetSettingsEditor& ProgramNetSettingsEditorSlot() {
  // Made on first use, so an editor can be registered before any wizard runs. Until then it is
  // empty and the change button opens nothing.
  static ProgramNetSettingsEditor editor;
  return editor;
}

class DocumentForWizard : public WizardDocument {
public:
  explicit DocumentForWizard(CGVZ880Doc& document) : m_Doc(document) {}
  std::string ProgramLinkDescription() override { return m_Doc.m_Device.m_ProgramSettings.GetNetworkDescription(); }
  void EditProgramNetSettings() override {
    if (const ProgramNetSettingsEditor& editor = ProgramNetSettingsEditorSlot())
      editor(m_Doc, QApplication::activeModalWidget());
  }
  void CheckLink() override { m_Doc.OnCheckDevice(); }
  int ReadDeviceParameter(model::Parameter& parameter) override { return ::ReadParameter(&parameter, 0); }
  int Modification() const override { return m_Doc.m_nModification; }
  void SetModification(int index) override { m_Doc.SetModification(index); }

private:
  CGVZ880Doc& m_Doc;
};

}  // namespace

void RegisterProgramNetSettingsEditor(ProgramNetSettingsEditor editor) {
  ProgramNetSettingsEditorSlot() = std::move(editor);
}

WizardOutcome RunModificationWizard(CGVZ880Doc& document) {
  DocumentForWizard adapter(document);
  const ModificationWizardResult result =
      RunModificationWizard(adapter, model::theAppState(), QApplication::activeWindow());
  // The two options are filled in after a cancel too; finished tells whether the user confirmed
  // them.
  WizardOutcome outcome;
  outcome.finished = result.result == CWizardDlg::kIdFinish;
  outcome.autoRead = result.autoRead;
  outcome.immediateWrite = result.immediateWrite;
  return outcome;
}

}  // namespace app

#pragma once
// The modification wizard that a new configuration starts with: the link with the device, the
// device's modification (read from "mod.v" and confirmed in a list), the access level with its
// password, and the choice of automatic reading and immediate writing. Its results decide which
// description archives the structure build loads.
//
// The host is a dialog of our own with Back, Next, Finish and Cancel and a stack of pages, since
// the pages decide themselves when they may be left (and one of them leaves itself).
// GUI thread only.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/password_store.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace model {
class Parameter;
struct AppState;
}  // namespace model

namespace app {

class CGVZ880Doc;
struct WizardOutcome;

// What the pages need of the document.
class WizardDocument {
public:
  virtual ~WizardDocument() = default;
  // The program's own port settings as the link page shows them.
  virtual std::string ProgramLinkDescription() = 0;
  // Command 268: edit the program's port settings (and reopen the port).
  virtual void EditProgramNetSettings() = 0;
  // Command 138: check the link ("ver", "dev").
  virtual void CheckLink() = 0;
  // One read of the parameter from the device: 0 on success, else the exchange's result (the reason
  // is in the parameter's status).
  virtual int ReadDeviceParameter(model::Parameter& parameter) = 0;
  virtual int Modification() const = 0;
  // 0..10, or the standard device (254).
  virtual void SetModification(int index) = 0;
};

// The modification numbers "mod.v" reports, by list index.
inline constexpr int kModificationNumbers[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11};
inline constexpr int kBasicModificationNumber = 254;

class CWizardDlg;

// A page: a C++ object that outlives its window, which is made when the page is first shown and
// destroyed with the wizard.
class C0WizPage {
public:
  explicit C0WizPage(int templateId) : m_nTemplateId(templateId) {}
  virtual ~C0WizPage();
  C0WizPage(const C0WizPage&) = delete;
  C0WizPage& operator=(const C0WizPage&) = delete;

  virtual bool OnCreatePage() { return true; }
  virtual void OnDestroyPage() {}
  virtual bool OnKillActive() { return true; }
  virtual void OnSetActive() {}
  virtual bool OnQueryCancel() { return true; }
  // 0: on to the neighbouring page; -1: stay.
  virtual int OnWizardBack() { return 0; }
  virtual int OnWizardNext() { return 0; }
  virtual bool OnWizardFinish() { return true; }

  // Makes the window with its controls, hidden, as a child of `parent` (once); false when it cannot
  // be made. The page is not created by this: its window only takes its place in the wizard.
  bool Build(QWidget* parent);
  // Deletes a window that was built but never created.
  void DiscardWindow();
  // Makes the window with its controls (unless built already) and creates the page; false when
  // either fails.
  bool Create(CWizardDlg& wizard, QWidget* parent);
  void Destroy();

  bool IsCreated() const { return m_bCreated; }
  bool IsActive() const { return m_bActive; }
  int TemplateId() const { return m_nTemplateId; }
  QWidget* Window() const { return m_pWindow; }
  CWizardDlg* Wizard() const { return m_pWizard; }

protected:
  // Adds the page's controls to its window; false fails the creation.
  virtual bool BuildControls(QWidget& window) = 0;
  // A caption label in the pages' caption font.
  QLabel* MakeCaption(QWidget& window, const char* text, int id);

private:
  friend class CWizardDlg;
  friend class PageWindow;
  // Tab: to the wizard's default button (see CWizardDlg::FocusDefaultButton).
  void OnTab();

  CWizardDlg* m_pWizard = nullptr;
  bool m_bCreated = false;
  bool m_bActive = false;
  int m_nTemplateId;
  QWidget* m_pWindow = nullptr;
};

class CWizardDlg : public QDialog {
public:
  static constexpr int kIdBack = 12323;
  static constexpr int kIdNext = 12324;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdFinish = 12325;

  explicit CWizardDlg(QWidget* parent = nullptr);
  ~CWizardDlg() override;

  // Pages in their order; not owned.
  void AddPage(C0WizPage* page) { m_Pages.push_back(page); }
  const std::vector<C0WizPage*>& Pages() const { return m_Pages; }
  C0WizPage* ActivePage() const { return m_pActivePage; }

  void ShowFirstPage();
  bool ShowPage(C0WizPage* page);
  bool HideActivePage();

  void OnNext();
  void OnBack();
  void OnFinish();
  void OnCancel();
  // Posted by a page: runs once the event loop is back.
  void PostNext();
  void PostCancel();

  QPushButton* Button(int id) const;
  void EnableButton(int id, bool enable);
  // Tab from a page: the default button among Finish, Back, Next and Cancel that are enabled; with
  // none of them default, the last enabled one becomes the default.
  void FocusDefaultButton();

  // Escape and closing the window are Cancel.
  void reject() override;
  void done(int result) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void PressDefaultButton();
  void SetDefaultButton(QPushButton* button);
  int IndexOf(const C0WizPage* page) const;
  void DestroyPages();

  std::vector<C0WizPage*> m_Pages;
  C0WizPage* m_pActivePage = nullptr;
  QStackedWidget* m_pPlaceholder = nullptr;
  QPushButton* m_pBack = nullptr;
  QPushButton* m_pNext = nullptr;
  QPushButton* m_pCancel = nullptr;
  QPushButton* m_pFinish = nullptr;
};

class CModificationWizardDlg : public CWizardDlg {
public:
  static constexpr int kTemplateId = 6131;
  explicit CModificationWizardDlg(QWidget* parent = nullptr);
};

// Page 1: the link with the device.
class CPage5 : public C0WizPage {
public:
  static constexpr int kIdText = 6034;
  static constexpr int kIdChange = 6033;
  static constexpr int kIdCheck = 6032;
  CPage5(WizardDocument* document, model::AppState& state);

  bool OnCreatePage() override;
  void OnSetActive() override;
  const std::string& LinkText() const { return m_strLinkText; }

protected:
  bool BuildControls(QWidget& window) override;

private:
  void RefreshLinkText();

  WizardDocument* m_pDocument;
  model::AppState& m_State;
  std::string m_strLinkText;
  QPlainTextEdit* m_pText = nullptr;
};

// Page 2: the device modification.
class CPage7 : public C0WizPage {
public:
  static constexpr int kIdList = 6045;
  explicit CPage7(WizardDocument* document);
  ~CPage7() override;

  bool OnCreatePage() override;
  void OnSetActive() override;
  bool OnKillActive() override;

protected:
  bool BuildControls(QWidget& window) override;

private:
  int ReadModificationNumber();

  WizardDocument* m_pDocument;
  std::unique_ptr<model::Parameter> m_pModParameter;
  QListWidget* m_pList = nullptr;
};

// Page 3: the access level and its password.
class CPage8 : public C0WizPage {
public:
  static constexpr int kIdLevel = 6150;
  static constexpr int kIdPassword = 6151;
  CPage8(WizardDocument* document, model::AppState& state, PasswordStore passwords = PasswordStore());

  void OnSetActive() override;
  int OnWizardNext() override;
  // Finish is enabled here again after Back from the last page: the level this page shows is
  // the one the configuration starts with, and it needs its password as Next does.
  bool OnWizardFinish() override;
  bool CheckPassword();

protected:
  bool BuildControls(QWidget& window) override;

private:
  void UpdatePasswordEdit();

  WizardDocument* m_pDocument;
  model::AppState& m_State;
  PasswordStore m_Passwords;
  QComboBox* m_pLevel = nullptr;
  int m_nLevel = -1;
  QLineEdit* m_pPassword = nullptr;
  std::string m_strPassword;
};

// Page 4: ready; automatic reading and immediate writing.
class CPage6 : public C0WizPage {
public:
  static constexpr int kIdAutoRead = 6035;
  static constexpr int kIdImmediateWrite = 6036;
  CPage6();

  int OnWizardBack() override;
  bool OnWizardFinish() override;
  bool AutoRead() const { return m_bAutoRead; }
  bool ImmediateWrite() const { return m_bImmediateWrite; }

protected:
  bool BuildControls(QWidget& window) override;

private:
  void TakeStates();

  bool m_bAutoRead = true;
  bool m_bImmediateWrite = false;
  QCheckBox* m_pAutoRead = nullptr;
  QCheckBox* m_pImmediateWrite = nullptr;
};

// The result of a run, whichever way it ended.
struct ModificationWizardResult {
  int result = CWizardDlg::kIdCancel;  // kIdFinish or kIdCancel
  bool autoRead = true;
  bool immediateWrite = false;
};

// Builds the four pages for the document, runs the wizard modally and gives what the structure
// build needs.
ModificationWizardResult RunModificationWizard(WizardDocument& document, model::AppState& state,
                                               QWidget* parent = nullptr);

// The wizard for the configuration document (its runWizard hook).
WizardOutcome RunModificationWizard(CGVZ880Doc& document);

// The dialog of command 268 for the program's port settings, which ends with the port opened again:
// it belongs to the user-interface library, which registers it before the program starts, so that the
// link page's "Изменить" opens it at start-up too, before the main window exists. Unregistered, the
// button changes nothing.
using ProgramNetSettingsEditor = std::function<void(CGVZ880Doc& document, QWidget* parent)>;
void RegisterProgramNetSettingsEditor(ProgramNetSettingsEditor editor);

}  // namespace app

#pragma once
// The login dialog: the user picks an access level and, for the two upper ones, types its password.
// A wrong password never raises the level: the user retries or goes on at the minimal level.

#include <QDialog>

#include <string>

#include "app/password_store.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace app {

// Tests and callers find a control by its dialog id: it is the control's objectName and its
// "controlId" property.
void SetControlId(QWidget* control, int id);

class CLogin : public QDialog {
public:
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdPasswordEdit = 269;
  static constexpr int kIdLevelList = 1318;

  // `initialLevel` negative lets the user choose (the list opens on "last_role"); otherwise the list
  // is fixed on that level. `modification`: the device is a special modification, which alone has
  // the middle level.
  CLogin(int initialLevel, bool modification, QWidget* parent = nullptr,
         PasswordStore passwords = PasswordStore());

  // The level the dialog ended with; 0 unless it was accepted.
  int ChosenLevel() const { return m_nChosenLevel; }

  // OK: checks the password of the selected level; a wrong one (or no level) leads to the cancel
  // question.
  void accept() override;
  // Cancel, Escape and closing the window: asks whether to go on at the minimal level.
  void reject() override;

private:
  void BuildControls();
  void FillList();
  void UpdatePasswordEdit();
  void AskToContinueMinimal();
  int LevelOfPosition(int position) const;
  int PositionOfLevel(int level) const;

  int m_nInitialLevel;
  std::string m_strPassword;
  int m_nListPos = -1;
  QLineEdit* m_PasswordEdit = nullptr;
  int m_nChosenLevel = 0;
  bool m_bModification;
  QComboBox* m_LevelList = nullptr;
  PasswordStore m_Passwords;
};

}  // namespace app

#pragma once
// The password-change dialog of the full access level: the current full-level password, then a new
// middle-level or full-level password typed twice, each changed by its own button.

#include <QDialog>

#include <array>

#include "app/password_store.h"

class QLineEdit;
class QWidget;

namespace model {
struct AppState;
}

namespace app {

class CChangePassword : public QDialog {
public:
  static constexpr int kIdClose = 2;
  static constexpr int kIdCurrentFull = 1320;
  static constexpr int kIdNewMiddle1 = 1321;
  static constexpr int kIdNewMiddle2 = 1322;
  static constexpr int kIdNewFull1 = 1323;
  static constexpr int kIdNewFull2 = 1324;
  static constexpr int kIdChangeMiddle = 1325;
  static constexpr int kIdChangeFull = 1326;

  // The access level comes from `state`.
  explicit CChangePassword(model::AppState& state, QWidget* parent = nullptr,
                           PasswordStore passwords = PasswordStore());

  // The work of the two "Изменить!" buttons: level 1 for the middle password, 2 for the full one.
  void ChangePassword(int level);

private:
  void BuildControls();
  QLineEdit* AddPasswordEdit(int id);
  void ShowError(const char* text);

  model::AppState& m_State;
  // The five masked edits, 1320 to 1324.
  std::array<QLineEdit*, 5> m_Edits{};
  PasswordStore m_Passwords;
};

}  // namespace app

#pragma once
// The password prompt of a file load (dialog 344): a configuration saved at the middle or full access
// level opens at that level only with its password. A wrong password keeps the prompt open; "Отмена"
// abandons the load.

#include <QDialog>

#include <functional>
#include <string_view>

#include "app/password_store.h"

class QLineEdit;
class QWidget;

namespace app {

class CPasswordPrompt : public QDialog {
public:
  static constexpr int kIdPasswordEdit = 1375;
  static constexpr int kMaxPasswordLength = kMaxPasswordChars;

  using Check = std::function<bool(std::string_view typed)>;
  explicit CPasswordPrompt(Check check, QWidget* parent = nullptr);

  // OK: the typed text must be the password; otherwise "Введен неверный пароль!" and the prompt stays.
  void accept() override;

private:
  Check m_Check;
  QLineEdit* m_Edit = nullptr;
};

// The prompt as the document asks for it (DocumentUi::askPassword): false when it was cancelled.
bool AskLoadPassword(QWidget* parent, const CPasswordPrompt::Check& check);

}  // namespace app

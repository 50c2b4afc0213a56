#pragma once
// The description popup of a parameter (F1 in the views): a small frameless window with the
// parameter's title beside an information icon and its help text below. It stands where the balloon
// tooltip of the original desktop stood: it appears at a point of the screen and goes away on the
// next click, key press or loss of focus.

#include <QFrame>
#include <QString>

#include <string>
#include <string_view>
#include <utility>

class QLabel;

namespace model {
class Parameter;
}  // namespace model

namespace ui {

class HelpPopup : public QFrame {
  Q_OBJECT
public:
  explicit HelpPopup(QWidget* parent = nullptr);

  // Shows the popup with its top-left corner at `globalPos` (kept on the screen).
  void ShowAt(const QString& title, const QString& text, const QPoint& globalPos);
  // Changes the texts of a popup in place, wherever it stands (also while hidden).
  void SetTexts(const QString& title, const QString& text);

  QString Title() const;
  QString Text() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  QLabel* m_pIcon = nullptr;
  QLabel* m_pTitle = nullptr;
  QLabel* m_pText = nullptr;
};

// The popup of a parameter: title and text from the help file and the parameter's range. A negative
// x or y updates the texts in place instead of moving the popup. `addressLength` is the value of
// "A.Len" of the program's own port settings (it bounds "Addr").
void ShowParameterHelp(HelpPopup& popup, const model::Parameter& parameter, const std::string& helpFile,
                       std::string_view addressLength, int x, int y);

// Title and text of the same help, for the balloon of a value's in-place editor.
std::pair<QString, QString> ParameterHelpTexts(const model::Parameter& parameter, const std::string& helpFile,
                                               std::string_view addressLength);

}  // namespace ui

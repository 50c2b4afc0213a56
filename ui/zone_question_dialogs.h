#pragma once
// The two small questions of a signal converter that is linked to an actuator zone: the zone's
// polarity (dialog 320) and the kind of its actuator (dialog 321). Each dialog keeps its answer in a
// member that is 0 until a "yes" button is pressed; Cancel leaves it at 0.

#include <QDialog>

#include <cstdint>

#include "model/zone_questions.h"

class QPushButton;

namespace platform {
class UiBridge;
}  // namespace platform

namespace ui {

// Object names of the dialogs' controls, by their ids.
inline constexpr char kZoneIconName[] = "static1339";
inline constexpr char kZonePositiveName[] = "button1335";
inline constexpr char kZoneNegativeName[] = "button1336";
inline constexpr char kActuatorIconName[] = "static1340";
inline constexpr char kTwoPositionName[] = "button1337";
inline constexpr char kThreePositionName[] = "button1338";
inline constexpr char kCancelName[] = "cancel";

// A question icon and text above three buttons: two that set the answer and accept, and Cancel.
class ZoneQuestionDialog : public QDialog {
  Q_OBJECT
public:
  struct Choice {
    const char* objectName;
    const char* text;
    int answer;
  };
  ZoneQuestionDialog(const char* title, const char* iconName, const char* question, Choice first, Choice second,
                     QWidget* parent);

  int Answer() const { return m_nResult; }
  QPushButton* Button(const char* objectName) const;

protected:
  std::int32_t m_nResult = 0;
};

// "Определение полярность зоны": 1 for (+), -1 for (-).
class CZoneTypeDefinition : public ZoneQuestionDialog {
  Q_OBJECT
public:
  explicit CZoneTypeDefinition(QWidget* parent = nullptr);
};

// "Определение типа ИМ зоны": 1 two-position, 2 three-position.
class CIMTypeDefinition : public ZoneQuestionDialog {
  Q_OBJECT
public:
  explicit CIMTypeDefinition(QWidget* parent = nullptr);
};

// Asks with the two dialogs, modal over the active window, on the GUI thread (a question from
// another thread is sent there through the bridge).
class QtZoneQuestions : public model::ZoneQuestions {
public:
  explicit QtZoneQuestions(platform::UiBridge* bridge = nullptr) : m_pBridge(bridge) {}
  int AskPolarity() override;
  int AskActuatorType() override;

private:
  template <typename Dialog>
  int Ask();

  platform::UiBridge* m_pBridge;
};

}  // namespace ui

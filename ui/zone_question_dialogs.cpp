/*
 * Builds modal question dialogs with two answer buttons and Cancel, and runs them for callers on
 * any thread. A caller enters through one of the two ask methods, which pick the dialog class for
 * the shared template; the pressed button's number travels back through the dialog's result
 * member. Zero means that no answer was obtained.
 */
#include "ui/zone_question_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include "app/qt_prompt.h"
#include "model/scheme_link_texts.h"
#include "platform/bridge.h"

namespace ui {
namespace {

namespace lt = model::scheme_link_texts;
using app::ToQt;

constexpr int kIconSize = 32;

}  // namespace

ZoneQuestionDialog::ZoneQuestionDialog(const char* title, const char* iconName, const char* question, Choice first,
                                       Choice second, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(ToQt(title));
  auto* icon = new QLabel(this);
  icon->setObjectName(iconName);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(kIconSize, kIconSize));
  auto* text = new QLabel(ToQt(question), this);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(text, 1);

  auto* buttons = new QHBoxLayout;
  for (const Choice& choice : {first, second}) {
    auto* button = new QPushButton(ToQt(choice.text), this);
    button->setObjectName(choice.objectName);
    // Copied by value for the click handler, because `choice` refers to a temporary list that is
    // gone once the loop ends.
    const int answer = choice.answer;
    connect(button, &QPushButton::clicked, this, [this, answer] {
      m_nResult = answer;
      accept();
    });
    buttons->addWidget(button);
  }
  auto* cancel = new QPushButton(ToQt(lt::kCancelButton), this);
  cancel->setObjectName(kCancelName);
  // Rejecting leaves the result untouched, so Cancel and Escape both yield 0.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  // The lookup by name works only after the loop has created the button as a child of this dialog.
  Button(first.objectName)->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

QPushButton* ZoneQuestionDialog::Button(const char* objectName) const {
  return findChild<QPushButton*>(objectName);
}

CZoneTypeDefinition::CZoneTypeDefinition(QWidget* parent)
    : ZoneQuestionDialog(lt::kZoneDialogTitle, kZoneIconName, lt::kZoneDialogText,
                         {kZonePositiveName, lt::kZonePositiveButton, 1},
                         {kZoneNegativeName, lt::kZoneNegativeButton, -1}, parent) {}

CIMTypeDefinition::CIMTypeDefinition(QWidget* parent)
    : ZoneQuestionDialog(lt::kActuatorDialogTitle, kActuatorIconName, lt::kActuatorDialogText,
                         {kTwoPositionName, lt::kTwoPositionButton, 1},
                         {kThreePositionName, lt::kThreePositionButton, 2}, parent) {}

template <typename Dialog>
int QtZoneQuestions::Ask() {
  int answer = 0;
  // The closure writes to the local `answer` by reference, so it has to finish before this
  // function returns. With the three-position button, for example, it stores 2.
  auto ask = [&answer] {
    Dialog dialog(QApplication::activeWindow());
    dialog.exec();
    answer = dialog.Answer();
  };
  // Must precede the thread test, which dereferences qApp.
  if (!qApp) return 0;
  if (QThread::currentThread() == qApp->thread()) {
    ask();
  } else if (!m_pBridge || !m_pBridge->Send(ask)) {
    return 0;  // no way to the user: nothing is linked on a guess
  }
  return answer;
}

int QtZoneQuestions::AskPolarity() { return Ask<CZoneTypeDefinition>(); }
int QtZoneQuestions::AskActuatorType() { return Ask<CIMTypeDefinition>(); }

}  // namespace ui

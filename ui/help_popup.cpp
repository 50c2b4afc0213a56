/*
 * Builds the yellow help window of a parameter and fills it with texts. The constructor lays out
 * the icon, the title and the body once; after that only SetTexts changes the contents, and ShowAt
 * goes through it before placing the window. The two free functions at the end take title and text
 * from model::BuildParameterHelp and turn its UTF-8 into QString, one of them feeding a popup, the
 * other handing the pair back. A key press or a click on the window hides it without destroying
 * it, so the same object can be filled and shown again.
 */
#include "ui/help_popup.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "model/parameter.h"
#include "model/parameter_help.h"

namespace ui {

namespace {

constexpr int kMaxTextWidth = 300;  // the balloon's width limit

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Keeps a window of `size` whose corner is `pos` inside the screen that holds `pos`.
QPoint KeptOnScreen(const QPoint& pos, const QSize& size) {
  // screenAt gives null for a point that lies on no screen, such as a gap between monitors; the
  // primary screen then sets the limits, and with no screen at all the point stays as it is.
  const QScreen* screen = QGuiApplication::screenAt(pos);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return pos;
  const QRect area = screen->availableGeometry();
  QPoint p = pos;
  // QRect::right() is the last pixel inside, left + width - 1. On an area of x 0 to 1919, a popup
  // 200 wide asked for at 1800 moves to 1719.
  if (p.x() + size.width() > area.right()) p.setX(area.right() - size.width());
  if (p.y() + size.height() > area.bottom()) p.setY(area.bottom() - size.height());
  // Done last, so that a popup larger than the screen loses its right or bottom part and keeps its
  // title visible.
  p.setX(std::max(p.x(), area.left()));
  p.setY(std::max(p.y(), area.top()));
  return p;
}

}  // namespace

HelpPopup::HelpPopup(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName("helpPopup");
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(255, 255, 225));  // the balloon's pale yellow
  // The background is a fixed light colour, so the text colour is fixed too; a dark theme's light
  // text would be hard to read on it.
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
  m_pIcon = new QLabel(this);
  const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
  m_pIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize, iconSize));
  m_pTitle = new QLabel(this);
  m_pTitle->setObjectName("helpTitle");
  QFont bold = m_pTitle->font();
  bold.setBold(true);
  m_pTitle->setFont(bold);
  m_pTitle->setWordWrap(true);
  m_pTitle->setMaximumWidth(kMaxTextWidth);
  // Left to itself, QLabel guesses the format, and a help text that looks like markup would be
  // shown as rich text.
  m_pTitle->setTextFormat(Qt::PlainText);
  m_pText = new QLabel(this);
  m_pText->setObjectName("helpText");
  m_pText->setWordWrap(true);
  m_pText->setMaximumWidth(kMaxTextWidth);
  m_pText->setTextFormat(Qt::PlainText);

  auto* top = new QHBoxLayout;
  top->addWidget(m_pIcon, 0, Qt::AlignTop);
  top->addWidget(m_pTitle, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 8);
  layout->addLayout(top);
  layout->addWidget(m_pText);
}

void HelpPopup::SetTexts(const QString& title, const QString& text) {
  m_pTitle->setText(title);
  // The balloon shows a blank for an empty text; a label of one blank keeps the same height.
  m_pText->setText(text.isEmpty() ? QStringLiteral(" ") : text);
  adjustSize();
}

void HelpPopup::ShowAt(const QString& title, const QString& text, const QPoint& globalPos) {
  SetTexts(title, text);
  // The texts must be set by now, because sizeHint depends on them; moving before show keeps the
  // popup from flashing at its former place.
  move(KeptOnScreen(globalPos, sizeHint()));
  show();
  raise();
}

QString HelpPopup::Title() const { return m_pTitle->text(); }
QString HelpPopup::Text() const { return m_pText->text(); }

void HelpPopup::keyPressEvent(QKeyEvent* event) {
  hide();
  event->accept();
}

void HelpPopup::mousePressEvent(QMouseEvent* event) {
  hide();
  QFrame::mousePressEvent(event);
}

void ShowParameterHelp(HelpPopup& popup, const model::Parameter& parameter, const std::string& helpFile,
                       std::string_view addressLength, int x, int y) {
  const model::ParameterHelpText help = model::BuildParameterHelp(parameter, helpFile, addressLength);
  // One negative coordinate is enough: (-1, 50) changes the texts only, and a hidden popup stays
  // hidden.
  if (x < 0 || y < 0) {
    popup.SetTexts(FromUtf8(help.title), FromUtf8(help.text));
    return;
  }
  popup.ShowAt(FromUtf8(help.title), FromUtf8(help.text), QPoint(x, y));
}

std::pair<QString, QString> ParameterHelpTexts(const model::Parameter& parameter, const std::string& helpFile,
                                               std::string_view addressLength) {
  const model::ParameterHelpText help = model::BuildParameterHelp(parameter, helpFile, addressLength);
  return {FromUtf8(help.title), FromUtf8(help.text)};
}

}  // namespace ui

// The floor of any start-up of a Qt Widgets program: an empty main window, shown.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QMainWindow window;
  window.resize(1200, 800);
  window.showMaximized();
  return QApplication::exec();
}

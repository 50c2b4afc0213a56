#pragma once
// The about box: the program's name and when this build was made.

#include <QDialog>

#include <string>

namespace app {

// "(Собран " + the build date as the compiler writes it + " " + the build time + ")",
// e.g. "(Собран Apr  3 2008 10:13:32)".
std::string BuildStampText();

class CAboutDlg : public QDialog {
public:
  static constexpr int kTemplateId = 100;
  static constexpr int kIdBuildStamp = 1327;
  explicit CAboutDlg(QWidget* parent = nullptr);

  const std::string& BuildStamp() const { return m_strBuildStamp; }

private:
  std::string m_strBuildStamp;
};

}  // namespace app

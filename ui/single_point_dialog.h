#pragma once
// Free access to one device parameter at a time: the user names a command, sees its name hash, its
// description and type, reads or writes it, optionally with a linear index in the request data or in
// the address, and gets every request logged with the bytes of the frames sent and received. A
// second button shows the parameter in the parameter tree view.
//
// GUI thread only; each request goes straight through the device's parameter request.

#include <QDialog>

#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace app {
class CGVZ880Doc;
}  // namespace app

namespace model {
class Parameter;
}  // namespace model

namespace ui {

class CGVZ880TreeListView;

class CSinglePoint : public QDialog {
  Q_OBJECT
public:
  static constexpr int kIdExit = 2;
  static constexpr int kIdIndexInData = 143;
  static constexpr int kIdValue = 1028;
  static constexpr int kIdLog = 1045;
  static constexpr int kIdCommand = 1047;
  static constexpr int kIdHash = 1048;
  static constexpr int kIdRead = 1049;
  static constexpr int kIdIndexInAddress = 1050;
  static constexpr int kIdWrite = 1051;
  static constexpr int kIdExecute = 1052;
  static constexpr int kIdHasIndex = 1053;
  static constexpr int kIdIndex = 1054;
  static constexpr int kIdValueLabel = 1059;
  static constexpr int kIdDescription = 1070;
  static constexpr int kIdFindInTree = 1361;

  // The view the parameter is shown in: the main frame's active view (null when it is none).
  using ViewSource = std::function<CGVZ880TreeListView*()>;

  CSinglePoint(app::CGVZ880Doc& document, QWidget* parent = nullptr, ViewSource view = {});

  void OnInitDialog();
  void OnCommandSelected(int index);
  void OnCommandEdited();
  void OnOperationClicked();
  void OnHasIndexClicked();
  void OnExecute();
  void OnFindInTree();
  int DoModal();

  // Controls to members (true) or members to controls (false).
  void UpdateData(bool save);
  // The command's hash and description, and the value list of an enumeration.
  void ShowHashAndDescription();

  std::string m_strCommand = "vEr";
  std::string m_strHash;
  std::string m_strValue;
  int m_nOperation = 0;   // 0 read, 1 write
  int m_nIndexPlace = 0;  // 0 in the request data, 1 in the address
  std::string m_strDescription;
  app::CGVZ880Doc* m_pDoc;
  QListWidget* m_lbLog = nullptr;
  bool m_bHasIndex = false;
  std::string m_strIndex = "0";
  QComboBox* m_cbValue = nullptr;
  QLabel* m_stValueLabel = nullptr;
  QComboBox* m_cbCommand = nullptr;

private:
  void BuildControls();
  void ShowValueControls();
  void FillCommandList();
  void ApplyIndex(model::Parameter& request);
  // False when an index in the address takes the request off the addresses a device can have.
  bool AddressInRange(const model::Parameter& request) const;
  void LogOutcome(int result, const model::Parameter& request);
  void AddLog(const std::string& line);
  const model::Parameter* FindTableParameter(const std::string& name) const;

  ViewSource m_View;
  QLineEdit* m_pHash = nullptr;
  QLineEdit* m_pDescription = nullptr;
  QRadioButton* m_pRead = nullptr;
  QRadioButton* m_pWrite = nullptr;
  QRadioButton* m_pIndexInData = nullptr;
  QRadioButton* m_pIndexInAddress = nullptr;
  QCheckBox* m_pHasIndex = nullptr;
  QLineEdit* m_pIndex = nullptr;
};

// Command 141: the dialog with the document, modally; `view` gives the main frame's active view.
void RunSinglePointDialog(app::CGVZ880Doc& document, QWidget* parent = nullptr,
                          CSinglePoint::ViewSource view = {});

}  // namespace ui

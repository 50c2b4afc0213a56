#pragma once
// The set-point correction graph dialog: reads one graph of the device (its input, its node count,
// its change mark and its ten nodes), lets the user choose the input and the node count and edit
// the nodes, draws the curve, and on OK stores the nodes sorted by X and writes the graph's branch
// to the device; Cancel gives the nodes back what was read.
//
// GUI thread only: the reads and the write go through the exchange engine one request at a time.

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class Device;
class QComboBox;
class QSpinBox;

namespace app {
class CGVZ880Doc;
}  // namespace app

namespace model {
class DescBranch;
class Parameter;
}  // namespace model

namespace ui {

class CmyGraf;
class CmyListCtrl;

class CGrafDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdInput = 1355;
  static constexpr int kIdNodeCountEdit = 1356;
  static constexpr int kIdNodeCountSpin = 1357;
  static constexpr int kIdNodeList = 1358;
  static constexpr int kIdGraph = 1360;
  static constexpr int kMaxNodeCount = 10;

  // `graph` is 1 or 2.
  CGrafDlg(app::CGVZ880Doc& document, int graph, QWidget* parent = nullptr);
  ~CGrafDlg() override;

  // Finds and reads the graph's parameters and fills the controls; false (after the message) when
  // the graph does not exist in this modification: the dialog is then over, as cancelled.
  bool OnInitDialog();
  void OnNodeCountChange();
  void OnOK();
  // The node parameters get what was read back.
  void OnCancel();
  // OnInitDialog, then the modal run.
  int DoModal();

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

  QComboBox& InputList() { return *m_cbInput; }
  QSpinBox& Spin() { return *m_Spin; }
  CmyListCtrl& NodeList() { return *m_NodeList; }
  CmyGraf& Graf() { return *m_Graf; }
  model::Parameter* InputParameter() const { return m_pInputParam; }
  bool OwnInputParameter() const { return m_bOwnInputParam; }
  model::DescBranch* GraphBranch() const { return m_pGraphBranch; }

private:
  struct KeptValue {
    std::string value;
    bool changed = false;
  };

  void BuildControls();
  bool FindGraphParameters();
  bool LinkLost() const;
  // Reads the parameter unless the link is lost; false when the device did not give its value.
  bool ReadDeviceValue(model::Parameter& parameter);
  void ReadInput();
  void ReadNodeCount();
  // False when the read failed and the configuration's value was kept in the device's place.
  bool ReadNode(model::Parameter& parameter);
  void FillNodeList();
  // After the graph's branch: an input that is not in the tree; a failure is shown.
  void WriteInput(model::Parameter& input);

  app::CGVZ880Doc& m_Doc;
  QComboBox* m_cbInput = nullptr;
  Device* m_pDevice = nullptr;
  model::Parameter* m_pInputParam = nullptr;
  bool m_bOwnInputParam = false;
  std::unique_ptr<model::Parameter> m_OwnInput;
  model::Parameter* m_pNodeCountParam = nullptr;
  model::DescBranch* m_pGraphBranch = nullptr;
  // False while the spin stands for a count neither read nor held by the configuration nor chosen.
  bool m_bNodeCountKnown = true;
  std::vector<KeptValue> m_Values;
  int m_nGraph;
  QSpinBox* m_Spin = nullptr;
  CmyListCtrl* m_NodeList = nullptr;
  CmyGraf* m_Graf = nullptr;
};

// Commands 32804 and 32805: the dialog for graph 1 or 2, modally; the views follow an OK.
void RunGrafDialog(app::CGVZ880Doc& document, int graph, QWidget* parent = nullptr);

}  // namespace ui

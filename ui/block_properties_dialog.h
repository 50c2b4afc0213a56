#pragma once
// The element properties dialog: one configuration element with its parameters in the six-column
// parameter tree, where the values are edited as in the main tree view. The program's own port
// settings are shown this way (command 268), and the port is opened again with them afterwards.

#include <QDialog>

#include <memory>

namespace app {
class CGVZ880Doc;
}  // namespace app

namespace model {
class ObjectWithParameters;
}  // namespace model

namespace ui {

class CParamTreeCtrl;
class ParamTreeDocument;

// Child ids of the dialog's controls, as object names.
inline constexpr char kPropertiesTreeName[] = "tree1334";

class CBlockPropertieDialog : public QDialog {
  Q_OBJECT
public:
  CBlockPropertieDialog(app::CGVZ880Doc* doc, model::ObjectWithParameters* element, QWidget* parent = nullptr);
  ~CBlockPropertieDialog() override;

  // Columns and grid of the tree, and the element with its parameters when it is the program's port
  // settings (any other element leaves the tree empty). Runs once, when the dialog is first shown.
  void OnInitDialog();
  // The branch commands 150 to 153, passed to the document; false for any other id or without one.
  bool OnCommand(int commandId);

  CParamTreeCtrl& Tree() { return *m_Tree; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  app::CGVZ880Doc* m_pDoc;
  model::ObjectWithParameters* m_pElement;
  std::unique_ptr<ParamTreeDocument> m_pDocumentLink;
  CParamTreeCtrl* m_Tree;
  bool m_bInitialised = false;
};

// Command 268 "Сетевые параметры программы": the dialog for the program's port settings, modal over
// `parent`; afterwards the COM port is opened again with them, whatever the dialog ended with.
void RunProgramNetSettingsDialog(app::CGVZ880Doc& doc, QWidget* parent);

}  // namespace ui

/*
 * Shows one configuration element in a six-column parameter tree inside a modal dialog and passes
 * the tree's branch commands to the document. The tree reaches the document through an adapter
 * whose calls do nothing or answer with null or false when there is no document. Columns and rows
 * are created at the first show, not in the constructor, and rows appear just for the program's
 * own port settings. Values are edited in place in that settings object, so the port is opened
 * again after the dialog has closed.
 */
#include "ui/block_properties_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "app/gvz880_doc.h"
#include "link/exchange_operations.h"
#include "model/app_state.h"
#include "model/desc_branch.h"
#include "ui/help_popup.h"
#include "ui/param_tree_ctrl.h"
#include "ui/report_dialog_texts.h"
#include "ui/screen_fit.h"

namespace ui {

namespace {

namespace t = report_dialog_texts;

constexpr model::Colour kDialogGridColour = 0xC8C8C8;

struct ColumnSpec {
  const char* caption;
  int width;
  int alignment;  // 0 left, 1 right
};

// The order here is the column order: the entry at index 0 is the one that gets the sort image in
// OnInitDialog.
constexpr ColumnSpec kColumns[] = {
    {t::kColumn0, 280, 0}, {t::kColumn1, 70, 1},  {t::kColumn2, 120, 1},
    {t::kColumn3, 110, 1}, {t::kColumn4, 90, 1}, {t::kColumn5, 200, 0},
};

// The branch commands the dialog passes on to the document.
constexpr int kReadBranch = 150;
constexpr int kWriteBranch = 151;
constexpr int kWriteChangedBranch = 152;
constexpr int kCompareBranch = 153;

// An element that is no DescBranch gives an empty list. The pointers are borrowed from the branch,
// so they hold only as long as its sub-branches do.
std::vector<const model::ObjectWithParameters*> SubBranchesOf(const model::ObjectWithParameters& element) {
  std::vector<const model::ObjectWithParameters*> list;
  if (const auto* branch = dynamic_cast<const model::DescBranch*>(&element))
    for (const auto& sub : branch->SubBranches()) list.push_back(sub.get());
  return list;
}

// The document as the tree control needs it.
class DialogDocumentLink : public ParamTreeDocument {
public:
  explicit DialogDocumentLink(app::CGVZ880Doc* doc) : m_pDoc(doc) {}
  void SetModifiedFlag() override {
    if (m_pDoc) m_pDoc->SetModifiedFlag(true);
  }
  model::Parameter* ProtocolFileParam() const override { return m_pDoc ? m_pDoc->m_pProtocolFileParam : nullptr; }
  void SetProtocolRecording(bool on) override {
    if (m_pDoc) m_pDoc->m_bProtocolRecording = on;
  }
  void SetDescribedParameter(model::Parameter* parameter) override {
    if (m_pDoc) m_pDoc->m_pDescribedParameter = parameter;
  }
  bool StructureWizardDone() const override { return m_pDoc && m_pDoc->m_bStructureWizardDone; }
  // The user interface's own "new file" command goes first when it is set; the document is called
  // directly only without one.
  void NewDocument() override {
    if (!m_pDoc) return;
    if (m_pDoc->Ui().sendNewFileCommand) m_pDoc->Ui().sendNewFileCommand();
    else m_pDoc->OnNewDocument();
  }
  void ReopenPort() override {
    if (m_pDoc) m_pDoc->m_Device.OpenPort();
  }
  void UpdateAllViews() override {
    if (m_pDoc && m_pDoc->Ui().updateAllViews) m_pDoc->Ui().updateAllViews();
  }
  int ReadParameter(model::Parameter& parameter) override { return ::ReadParameter(&parameter, 1); }
  // Compares addresses, not contents: only the very object the document holds as its operative
  // tree counts.
  bool IsOperativeTree(const model::ObjectWithParameters& element) const override {
    return m_pDoc && m_pDoc->m_pOperTree.get() == &element;
  }

private:
  app::CGVZ880Doc* m_pDoc;
};

// The tree's pop-up branch commands and the dialog's own ids for them.
int DialogCommandOf(int treeCommand) {
  switch (treeCommand) {
    case kCommandReadBranch: return kReadBranch;
    case kCommandWriteBranch: return kWriteBranch;
    case kCommandWriteChangedBranch: return kWriteChangedBranch;
    case kCommandCompareBranch: return kCompareBranch;
    default: return 0;
  }
}

}  // namespace

CBlockPropertieDialog::CBlockPropertieDialog(app::CGVZ880Doc* doc, model::ObjectWithParameters* element,
                                             QWidget* parent)
    : QDialog(parent),
      m_pDoc(doc),
      m_pElement(element),
      m_pDocumentLink(std::make_unique<DialogDocumentLink>(doc)) {
  setWindowTitle(QString::fromUtf8(t::kPropertiesCaption));
  m_Tree = new CParamTreeCtrl(this);
  m_Tree->setObjectName(kPropertiesTreeName);
  // The tree gets a plain pointer; the dialog keeps ownership of the link in m_pDocumentLink.
  m_Tree->SetOwnerDocument(m_pDocumentLink.get());
  m_Tree->SetInPropertiesDialog(true);
  m_Tree->SetSubBranchLister(&SubBranchesOf);
  m_Tree->m_AutoWriteParameter = [](model::Parameter& p) { return ::AutoWriteParameter(&p); };
  // Its values are edited as in the main tree, with the same help beside the editor.
  m_Tree->SetHelpProvider([doc](const model::Parameter& p) {
    // The document is asked at each call, so a tooltip file or "A.Len" changed while the dialog is
    // open takes effect. Without a document both are empty texts.
    return ParameterHelpTexts(p, doc ? doc->m_strTooltipFile : std::string(),
                              doc ? doc->m_Device.m_ProgramSettings.GetValue("A.Len") : std::string());
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_Tree, &CParamTreeCtrl::branchCommand, this, [this](int id) { OnCommand(DialogCommandOf(id)); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_Tree);
  layout->addWidget(buttons);
  // 429 x 202 dialog units.
  ResizeWithinScreen(*this, 900, 420);
}

CBlockPropertieDialog::~CBlockPropertieDialog() {
  // The items refer to the element's parameters; they go before the document link does.
  m_Tree->blockSignals(true);
  // The tree is a child widget and is deleted only by the base class, after the members are gone.
  // It therefore has to be emptied here, while m_pDocumentLink still exists.
  m_Tree->DeleteAllItems();
}

void CBlockPropertieDialog::showEvent(QShowEvent* event) {
  // A dialog can be shown more than once; without the flag each show would add the columns and
  // rows again.
  if (!m_bInitialised) OnInitDialog();
  QDialog::showEvent(event);
}

void CBlockPropertieDialog::OnInitDialog() {
  if (m_bInitialised) return;
  m_bInitialised = true;
  m_Tree->m_crGrid = kDialogGridColour;
  m_Tree->m_bGridLines = true;
  for (const ColumnSpec& c : kColumns) {
    const int index = m_Tree->InsertColumn(QString::fromUtf8(c.caption), c.width, c.alignment);
    if (index == 0) m_Tree->SetSortImage(0, 0);
  }
  m_Tree->RecalcColumnsWidth();
  const bool showLinearIndex = model::theAppState().m_bMenuShowLinearIndex.load();
  if (!m_pDoc || !m_pElement) return;
  // Tested by address. Any other element leaves the columns and grid in place, but no rows.
  if (m_pElement != &m_pDoc->m_Device.m_ProgramSettings) return;
  const model::TreeItem item = m_pElement->AddToTree(*m_Tree, nullptr, -1, showLinearIndex);
  if (QTreeWidgetItem* q = m_Tree->ItemFromHandle(item)) q->setExpanded(true);
}

// True means that the command was passed on, not that the exchange with the device succeeded.
bool CBlockPropertieDialog::OnCommand(int commandId) {
  if (!m_pDoc) return false;
  switch (commandId) {
    case kReadBranch: m_pDoc->OnReadBranch(); return true;
    case kWriteBranch: m_pDoc->OnWriteBranch(); return true;
    case kWriteChangedBranch: m_pDoc->OnWriteChangedBranch(); return true;
    case kCompareBranch: m_pDoc->OnCompareBranch(); return true;
    default: return false;
  }
}

void RunProgramNetSettingsDialog(app::CGVZ880Doc& doc, QWidget* parent) {
  {
    // The inner block destroys the dialog, and with it the tree items that refer to the settings,
    // before the port is opened again.
    CBlockPropertieDialog dialog(&doc, &doc.m_Device.m_ProgramSettings, parent);
    dialog.exec();
  }
  doc.m_Device.OpenPort();
}

}  // namespace ui

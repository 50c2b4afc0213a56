#include "ui/graph_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/notice_window.h"
#include "app/gvz880_doc.h"
#include "app/login_dialog.h"
#include "app/qt_prompt.h"
#include "link/device.h"
#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/graph_controls.h"
#include "ui/graph_nodes.h"
#include "ui/graph_texts.h"
#include "ui/screen_fit.h"
#include "ui/service_texts_h22.h"
#include "ui/tree_list_texts.h"

namespace ui {

using app::ToQt;
namespace gtexts = graph_texts;

namespace {

std::string FromQt(const QString& s) { return s.toUtf8().toStdString(); }

// As the node list draws a value the device did not confirm: in the colour of no data.
void ShowUnconfirmed(QWidget& control, bool unconfirmed) {
  QPalette palette = QApplication::palette(&control);
  if (unconfirmed) {
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
      palette.setColor(role, QColor(255, 0, 0));
  }
  control.setPalette(palette);
}

}  // namespace

CGrafDlg::CGrafDlg(app::CGVZ880Doc& document, int graph, QWidget* parent)
    : QDialog(parent), m_Doc(document), m_nGraph(graph) {
  BuildControls();
}

CGrafDlg::~CGrafDlg() = default;

void CGrafDlg::BuildControls() {
  auto* grid = new QGridLayout(this);
  m_cbInput = new QComboBox(this);
  app::SetControlId(m_cbInput, kIdInput);
  m_Spin = new QSpinBox(this);
  app::SetControlId(m_Spin, kIdNodeCountSpin);
  if (QLineEdit* buddy = m_Spin->findChild<QLineEdit*>()) app::SetControlId(buddy, kIdNodeCountEdit);
  m_NodeList = new CmyListCtrl(this);
  app::SetControlId(m_NodeList, kIdNodeList);
  m_NodeList->setMinimumSize(220, CmyListCtrl::kRowHeight * 11 + 6);
  m_Graf = new CmyGraf(this);
  app::SetControlId(m_Graf, kIdGraph);
  // Narrow enough that list and curve fit side by side on a small screen.
  m_Graf->setMinimumSize(380, 300);
  m_Graf->SetSource(m_NodeList, m_nGraph);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(ToQt(gtexts::kInputLabel), this));
  left->addWidget(m_cbInput);
  auto* count = new QHBoxLayout;
  count->addWidget(new QLabel(ToQt(gtexts::kNodeCountLabel), this));
  count->addWidget(m_Spin);
  left->addLayout(count);
  left->addWidget(new QLabel(ToQt(gtexts::kNodeListLabel), this));
  left->addWidget(m_NodeList, 1);
  grid->addLayout(left, 0, 0);
  grid->addWidget(m_Graf, 0, 1);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  app::SetControlId(buttons->button(QDialogButtonBox::Ok), kIdOk);
  app::SetControlId(buttons->button(QDialogButtonBox::Cancel), kIdCancel);
  grid->addWidget(buttons, 1, 0, 1, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CGrafDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &CGrafDlg::OnCancel);
  connect(m_Spin, &QSpinBox::valueChanged, this, [this](int) {
    // From the user's first step on, the spin shows a count that OK is to write.
    if (!m_bNodeCountKnown) {
      m_bNodeCountKnown = true;
      m_Spin->setSpecialValueText(QString());
    }
    ShowUnconfirmed(*m_Spin, false);
    OnNodeCountChange();
  });
  // An entry the user picks is the user's, whatever the device held.
  connect(m_cbInput, &QComboBox::activated, this, [this](int) { ShowUnconfirmed(*m_cbInput, false); });
  connect(m_NodeList, &CmyListCtrl::nodesChanged, m_Graf, &CmyGraf::Recalc);
  ResizeWithinScreen(*this, 700, 400);
}

bool CGrafDlg::LinkLost() const { return m_pDevice && m_pDevice->m_bLinkLost; }

bool CGrafDlg::FindGraphParameters() {
  model::DescBranch* tree = m_Doc.m_pMainTree.get();
  if (!tree) return false;
  const int first = graph::kNodeCount * (m_nGraph - 1);
  m_pInputParam = tree->FindParameterRecursive(gtexts::kInputName, m_nGraph - 1);
  if (!m_pInputParam) {
    m_OwnInput = std::make_unique<model::Parameter>(gtexts::kInputName);
    m_OwnInput->SetType(gtexts::kOwnInputItems);
    m_OwnInput->m_bHasIndex = true;
    m_OwnInput->m_nLinearIndex = m_nGraph - 1;
    m_OwnInput->m_nAttrPeriod = 1;
    // Until the device answers, the configuration's input stands, as the device's table holds it.
    if (const model::Parameter* table = m_Doc.m_Device.FindParameter(gtexts::kInputName, m_nGraph - 1)) {
      m_OwnInput->SetValue(table->Value());
    }
    m_pInputParam = m_OwnInput.get();
    m_bOwnInputParam = true;
  }
  m_pNodeCountParam = tree->FindParameterRecursive(gtexts::kNodeCountName, first, &m_pGraphBranch);
  if (!m_pNodeCountParam || !m_pGraphBranch) return false;
  // A graph is all of its ten nodes: a branch that lacks one is no graph that could be edited.
  for (int i = 0; i < graph::kNodeCount; ++i) {
    model::Parameter* x = m_pGraphBranch->FindParameterRecursive(gtexts::kAbscissaName, first + i);
    model::Parameter* y = m_pGraphBranch->FindParameterRecursive(gtexts::kOrdinateName, first + i);
    if (!x || !y) return false;
    m_NodeList->m_Params[static_cast<std::size_t>(2 * i)] = x;
    m_NodeList->m_Params[static_cast<std::size_t>(2 * i + 1)] = y;
  }
  return true;
}

bool CGrafDlg::OnInitDialog() {
  m_pDevice = &m_Doc.m_Device;
  m_pDevice->m_bLinkLost = false;
  if (!FindGraphParameters()) {
    m_NodeList->m_Params.fill(nullptr);
    platform::ShowPrompt(
        {service_texts::kMessageCaption, gtexts::kNoGraph, platform::PromptIcon::Info, platform::PromptButtons::Ok});
    QDialog::reject();
    return false;
  }
  const std::unique_ptr<QDialog> notice = app::ShowNoticeWindow(this, ui::texts::kReadingDialog);
  {
    const QSignalBlocker quiet(m_Spin);
    m_Spin->setRange(0, kMaxNodeCount);
    m_Spin->setValue(0);
  }
  for (const std::string& entry : graph::InputEntries(m_pInputParam->Type())) m_cbInput->addItem(ToQt(entry));
  ReadInput();
  ReadNodeCount();
  if (model::Parameter* mark = m_pGraphBranch->FindParameterRecursive(gtexts::kChangeMarkName, -1)) {
    if (!LinkLost()) ReadParameter(mark, 0);
  }
  FillNodeList();
  setWindowTitle(ToQt(platform::text::Format(gtexts::kDialogTitleFormat, m_nGraph)));
  m_Graf->Recalc();
  return true;
}

bool CGrafDlg::ReadDeviceValue(model::Parameter& parameter) {
  if (LinkLost()) return false;
  return !(ReadParameter(&parameter, 0) != 0 && !parameter.Status().empty());
}

void CGrafDlg::ReadInput() {
  const bool read = ReadDeviceValue(*m_pInputParam);
  // Without a link, or when the read failed, the configuration's input stays chosen, so that OK does
  // not write another input (the first entry, "not connected") in its place.
  const std::vector<std::string> entries = graph::InputEntries(m_pInputParam->Type());
  // When neither holds one, no entry is chosen: the first would pass for the device's input.
  const std::string value = m_pInputParam->Value();
  const bool known = !value.empty() && value != model::texts::kNoData;
  m_cbInput->setCurrentIndex(known ? graph::InputSelection(entries, value) : -1);
  ShowUnconfirmed(*m_cbInput, known && !read);
}

void CGrafDlg::ReadNodeCount() {
  // Without a link the configuration's node count stays what it is (it is neither read nor reset).
  const bool read = ReadDeviceValue(*m_pNodeCountParam);
  const std::string value = m_pNodeCountParam->Value();
  // A read that failed on a configuration without a count leaves no count at all: the spin shows that
  // there is none, and OK does not write its 0 as the number of nodes, wiping the device's graph.
  m_bNodeCountKnown = value != model::texts::kNoData;
  const long count = m_bNodeCountKnown ? platform::text::AtoI(value) : 0;
  const QSignalBlocker quiet(m_Spin);
  m_Spin->setSpecialValueText(m_bNodeCountKnown ? QString() : ToQt(service_texts::kNoDataShort));
  m_Spin->setValue(static_cast<int>(std::clamp<long>(count, 0, kMaxNodeCount)));
  ShowUnconfirmed(*m_Spin, m_bNodeCountKnown && !read);
}

bool CGrafDlg::ReadNode(model::Parameter& parameter) {
  // A node the device refuses (beyond its node count) shows "Нет данных". One it could not be asked
  // for, because the link is lost or the request failed, keeps the configuration's value, so that
  // opening the dialog without a device does not wipe the graph of the document.
  if (LinkLost()) return false;
  const std::string before = parameter.Value();
  parameter.SetValue(model::texts::kNoData);
  if (ReadDeviceValue(parameter)) return true;
  parameter.SetValue(before);
  return false;
}

void CGrafDlg::FillNodeList() {
  CmyListCtrl& list = *m_NodeList;
  list.m_bReadOnly = 2;  // editing allowed
  list.SetupColumns();
  m_Values.assign(graph::kNodeParameters, {});
  const int count = m_Spin->value();
  for (int i = 0; i < graph::kNodeCount; ++i) {
    for (int c = 0; c < 2; ++c) {
      const std::size_t at = static_cast<std::size_t>(2 * i + c);
      model::Parameter& p = *list.m_Params[at];
      // A kept value after a failed read is the configuration's, not the device's: it is drawn so.
      const bool confirmed = ReadNode(p);
      m_Values[at] = {p.Value(), p.ChangedByUser()};
      if (c == 0) list.AppendRow(i + 1, p.Value(), i >= count);
      else list.SetCellText(CmyListCtrl::kColumnY, p.Value(), i);
      list.SetCellUnread(i, c == 0 ? CmyListCtrl::kColumnX : CmyListCtrl::kColumnY, !confirmed);
    }
  }
}

void CGrafDlg::OnNodeCountChange() {
  CmyListCtrl& list = *m_NodeList;
  if (list.rowCount() == 0) return;
  for (int row = 0; row < list.rowCount(); ++row) list.SetRowGreyed(row, row >= m_Spin->value());
  list.viewport()->update();
  m_Graf->Recalc();
}

void CGrafDlg::OnOK() {
  if (!m_pNodeCountParam) return;
  if (!m_NodeList->FinishEdit()) return;  // a duplicate X keeps its editor open
  // The device would take two nodes with one X; the dialog stays open for the user to mend them.
  if (m_NodeList->RefuseDuplicateNodes()) return;
  const std::vector<graph::NodeRow> rows = m_NodeList->Rows();
  std::vector<graph::Node> nodes = graph::ActiveNodes(rows);
  graph::SortNodes(nodes);
  const int stored = graph::StoreNodes(nodes, m_NodeList->m_Params);
  // The device takes as many nodes as "Node" says: only those that were stored, never stale ones. An
  // unknown count stays unknown; the branch's write then leaves the device's count alone.
  if (m_bNodeCountKnown) graph::AssignValue(*m_pNodeCountParam, platform::text::Format("%i", stored));
  // No entry chosen: the input is unknown and stays so; the device keeps its own.
  const bool inputChosen = m_cbInput->currentIndex() >= 0;
  const std::string input = FromQt(m_cbInput->currentText());
  if (inputChosen) graph::AssignValue(*m_pInputParam, input);
  // An input the tree does not hold is not part of the graph's branch: it is written after it, as
  // the device's table has it when it does, or the user's choice would be lost.
  model::Parameter* ownInput = nullptr;
  if (m_bOwnInputParam && inputChosen) {
    ownInput = m_pDevice->FindParameter(gtexts::kInputName, m_nGraph - 1);
    if (ownInput) graph::AssignValue(*ownInput, input);
    else ownInput = m_pInputParam;
  }
  QDialog::accept();
  if (LinkLost()) return;
  const bool ran = WriteAllToDevice(m_pGraphBranch, *m_pDevice, true);
  // A write that the user stopped, or that gave up on a device no longer answering, is not followed
  // by one more: the input stays changed in the configuration, to be written with the others.
  if (ran && CurrentExchangeSummary().cancelled) return;
  if (ownInput && !LinkLost()) WriteInput(*ownInput);
}

void CGrafDlg::WriteInput(model::Parameter& input) {
  if (WriteParameter(&input, 1) == 0) return;
  platform::ShowPrompt({service_texts::kWriteErrorCaption, input.Status(), platform::PromptIcon::Warning,
                        platform::PromptButtons::Ok});
}

void CGrafDlg::OnCancel() {
  if (m_NodeList->Editor()) {
    m_NodeList->m_bEditAccepted = 0;
    m_NodeList->EndEdit();
  }
  // Only what the opening kept: a dialog that ended before reading leaves the nodes alone.
  for (std::size_t i = 0; i < m_Values.size() && i < m_NodeList->m_Params.size(); ++i) {
    model::Parameter* p = m_NodeList->m_Params[i];
    if (!p) continue;
    p->SetValue(m_Values[i].value);
    p->SetChangedByUser(m_Values[i].changed);
  }
  QDialog::reject();
}

int CGrafDlg::DoModal() {
  if (!OnInitDialog()) return QDialog::Rejected;
  return exec();
}

void RunGrafDialog(app::CGVZ880Doc& document, int graph, QWidget* parent) {
  CGrafDlg dialog(document, graph, parent);
  if (!dialog.OnInitDialog()) return;  // no graph: nothing was read
  dialog.exec();
  // Either end leaves the parameters changed: OK with what it stored, Cancel with what the opening read.
  document.UpdateAllViews();
}

}  // namespace ui

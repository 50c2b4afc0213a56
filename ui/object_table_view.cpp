/*
 * Fills a grid with the parameters of one of two objects, one row for each program step and one
 * column for each parameter, and carries out commands on its cells. OnUpdate drives the filling:
 * FillRows writes each row's element number into column 0, then FillGroups lays the parameter
 * groups side by side, passing a column cursor from one to the next. The cells keep pointers to
 * the parameters they show, and the commands (read, write, compare, clear, help, go to branch)
 * find their parameters through these. The access level decides which rows and groups appear, and
 * the active tab decides which object.
 */
#include "ui/object_table_view.h"

#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QTreeWidgetItem>

#include <algorithm>
#include <memory>

#include "app/command_ids.h"
#include "app/gvz880_doc.h"
#include "link/device.h"
#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/exchange_context.h"
#include "model/parameter.h"
#include "model/parameter_texts.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/help_popup.h"
#include "ui/icons.h"
#include "ui/param_tree_ctrl.h"
#include "ui/table_view_texts.h"
#include "ui/tree_list_view.h"

namespace ui {

namespace {

namespace t = table_texts;
namespace text = platform::text;
namespace cmd = app::cmd;

constexpr int kTabObject1 = 3;  // the frame's tab ids of the two tables
constexpr int kTabObject2 = 4;
constexpr int kPrograms = 12;
constexpr int kStepsPerProgram = 10;
constexpr int kStepsOfLastProgram = 8;
constexpr long kAlarmElement = 118;
// The steps take elements 0 to 117 (11 programs of 10 steps and a last one of 8), so these two
// rows follow directly behind them.
constexpr long kStopElement = 119;
constexpr int kFirstParameterColumn = 3;
constexpr int kHeaderRow = 2;
constexpr int kDescriptionRow = 1;
constexpr int kCaptionRow = 0;
constexpr int kFirstStepRow = 3;
constexpr int kStepNameColumn = 2;
// The table numbers start at 1, while GetBlockParameter is given them less one.
constexpr int kProgramTable = 1;
constexpr int kSetPointTable = 2;
constexpr int kSwitchTable = 3;
constexpr int kInspectorTable = 4;
constexpr int kProgramEntries = 16;
constexpr int kSetPointEntries = 10;
constexpr int kSwitchEntries = 2;
constexpr int kInspectorEntries = 4;
constexpr int kConverters = 2;
constexpr int kSwitches = 2;
constexpr int kChannels = 8;
constexpr int kEnableCode = 109;          // structure table of the programs' enable parameters
constexpr int kConverterInputCode = 100;  // structure table of the signal converters' inputs
constexpr int kTransitionItemByTime = 1;  // the transition item that leaves out sensor and set point

constexpr model::Colour kColourLightGrey = 0xE4E4E4;

constexpr CellFormat kCaptionFormat{CellAlignment::kCentre, true};
constexpr CellFormat kNumberFormat{CellAlignment::kRight, true};
constexpr CellFormat kNameFormat{CellAlignment::kLeft, true};
constexpr CellFormat kEditBoxCellFormat{CellAlignment::kCentre, false};
constexpr CellFormat kListCellFormat{CellAlignment::kRight, false};

QString Qt8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A description up to its first "№": the number of the step or the object that it names is the row's.
std::string CutBeforeNumberSign(const std::string& description) {
  // Without the sign the description is returned whole.
  const std::size_t at = description.find(t::kNumberSign);
  return at == std::string::npos ? description : description.substr(0, at);
}

// The types whose values are typed into a box; every other type (an enumeration) is chosen from a list.
bool IsTypedValue(const std::string& type) {
  // Type names are compared without regard to case.
  for (const char* word : {model::texts::kTypeString, model::texts::kTypeAsci, model::texts::kTypeDecDot,
                           model::texts::kTypeClock, model::texts::kTypeStoredDot, model::texts::kTypeName}) {
    if (text::EqualsNoCase(type, word)) return true;
  }
  return false;
}

bool NamedNoCase(const model::Parameter* parameter, std::string_view name) {
  return parameter && text::EqualsNoCase(parameter->Name(), name);
}

int AccessLevel() { return model::theAppState().m_nAccessLevel.load(); }

}  // namespace

CGVZ880TableView::CGVZ880TableView(QWidget* parent) : CSummaryTableView(parent), m_Images(ProgramImages()) {
  m_Grid->SetOwner(this);
}

// The grid drops its pointer to this view before the view's parts are destroyed, so it cannot call
// an owner that is half gone.
CGVZ880TableView::~CGVZ880TableView() { m_Grid->SetOwner(nullptr); }

// Gives 0 for any other tab and also when no callback is set; callers take 0 as nothing to fill.
int CGVZ880TableView::GetActiveObject() const {
  switch (m_ActiveTabId ? m_ActiveTabId() : 0) {
    case kTabObject1: return 1;
    case kTabObject2: return 2;
    default: return 0;
  }
}

bool CGVZ880TableView::NoDeviceMode() const {
  return (model::theAppState().m_dwModeFlags.load() & model::kModeNoDevice) != 0;
}

// --- updates -------------------------------------------------------------------------------------

void CGVZ880TableView::ApplyGridShape() {
  // The row count is just a start, since FillRows sets the one for the access level. The edit box
  // of the step name column is set here alone: OnUpdate resets the editing of the columns from 3
  // on and leaves this one as it is.
  CObjectTableGrid& grid = *m_Grid;
  grid.SetImageList(m_Images);
  grid.SetRowCount(kRowsMinimal);
  grid.SetColumnCount(kColumns);
  grid.SetFixedRowCount(kFixedRows);
  grid.SetFixedColumnCount(kFixedColumns);
  grid.SetRowHeight(kCaptionRow, kHeaderRowHeight);
  grid.SetRowHeight(kDescriptionRow, kHeaderRowHeight);
  grid.SetColumnWidth(0, kNumberWidth);
  grid.SetColumnWidth(1, kNumberWidth);
  grid.SetColumnWidth(kStepNameColumn, kStepNameWidth);
  grid.SetColumnEditing(kStepNameColumn, CellEditing::kEditBox);
}

void CGVZ880TableView::OnInitialUpdate() {
  if (!m_pDocument) return;
  ApplyGridShape();
  // Hint 2 fills the grid even while the view is hidden; with another hint OnUpdate would return
  // at once.
  OnUpdate(nullptr, 2);
}

void CGVZ880TableView::OnActivateView(bool activate) {
  if (!activate) return;
  const bool mainWindow = m_HasMainWindow && m_HasMainWindow();
  if (!mainWindow || !m_pDocument) return;
  m_pDocument->AutoReadStructureParams();
  // A hidden table was not refilled by the updates meanwhile: its cells may show old values, or
  // parameters of a structure built anew.
  OnUpdate(nullptr, 2);
}

// The cells hold plain pointers to parameters that belong elsewhere, so they have to be dropped
// before those parameters are destroyed.
void CGVZ880TableView::ForgetParameters() { m_Grid->Model().ForgetParameters(); }

void CGVZ880TableView::OnUpdate(const void* /*sender*/, long hint) {
  if (!isVisible() && hint != 2) return;
  const int object = GetActiveObject();
  if (object == 0 || !m_pDocument) return;
  CObjectTableGrid& grid = *m_Grid;
  if (m_pDocument->m_nModification != app::kStandardDevice && object == 2) {
    // Object 2 exists only for the standard device.
    grid.DeleteAllItems();
    return;
  }
  m_pDocument->AutoReadStructureParams();
  // An emptied grid (the second object of a modification) gets its shape back first.
  ObjectTableModel& cells = grid.Model();
  if (cells.ColumnCount() <= kStepNameColumn || cells.FixedRowCount() != kFixedRows ||
      cells.FixedColumnCount() != kFixedColumns) {
    ApplyGridShape();
  }
  // Clears the contents and leaves the row and column counts, so the headers below have to be
  // written again each time.
  ClearCells();
  for (int c = 0; c <= kStepNameColumn; ++c) cells.SetFormat(kHeaderRow, c, kCaptionFormat);
  cells.SetText(kHeaderRow, 0, Qt8(t::kHeaderProgram));
  cells.SetText(kHeaderRow, 1, Qt8(t::kHeaderStep));
  cells.SetText(kHeaderRow, 2, Qt8(t::kHeaderStepName));
  // Remembered before the refill, because FillRows may change the number of rows; it is set again
  // at the end only if that cell still exists.
  const GridCell focus = grid.GetFocusCell();
  // Has to come before FillGroups, which reads from column 0 which element each row stands for.
  FillRows(object);
  // A column edits only what its parameter of this update allows.
  for (int c = kFirstParameterColumn; c < cells.ColumnCount(); ++c) cells.SetColumnEditing(c, CellEditing::kNone);
  cells.SetFormat(0, 0, kCaptionFormat);
  cells.SetText(0, 0, Qt8(text::Format(t::kObjectFormat, object)));
  // The grid keeps 16 columns and one beyond the last group. The columns that the groups fill again
  // stay rather than being removed and added anew, which would drop the user's selection in them.
  const int columns = std::max(kColumns, FillGroups(object));
  if (cells.ColumnCount() > columns) cells.SetColumnCount(columns);
  grid.Redraw();
  if (cells.IsValid(focus.row, focus.column)) grid.SetFocusCell(focus);
}

// The loops start at 0 and so take in the fixed rows and columns as well.
void CGVZ880TableView::ClearCells() {
  ObjectTableModel& cells = m_Grid->Model();
  for (int r = 0; r < cells.RowCount(); ++r)
    for (int c = 0; c < cells.ColumnCount(); ++c) cells.ClearCell(r, c);
}

// At the minimal access level the step rows are left out and the alarm and stop rows move up to
// row 3. Otherwise 118 step rows come first, in rows 3 to 120, and the two follow in 121 and 122.
void CGVZ880TableView::FillRows(int object) {
  ObjectTableModel& cells = m_Grid->Model();
  const bool minimal = AccessLevel() == model::kAccessMinimal;
  cells.SetRowCount(minimal ? kRowsMinimal : kRowsFull);
  int row = kFirstStepRow;
  if (!minimal) {
    const StructureTables& structure = m_pDocument->m_Device.Structure();
    for (int p = 1; p <= kPrograms; ++p) {
      // The enable parameters lie object after object, 12 each: program 3 of object 2 is element 1
      // * 12 + 2 = 14.
      if (const model::Parameter* enable = structure.Get(kEnableCode, (object - 1) * kPrograms + (p - 1))) {
        const std::string value = enable->Value();
        // Only the first row of a program gets the image, as the row has not moved on yet. A value
        // that is neither of the two words, or a missing parameter, leaves the cell without one.
        if (value == t::kProgramEnabled) cells.SetImage(row, 0, 0);
        else if (value == t::kProgramDisabled) cells.SetImage(row, 0, 1);
      }
      const int steps = p == kPrograms ? kStepsOfLastProgram : kStepsPerProgram;
      for (int s = 1; s <= steps; ++s, ++row) {
        // Step 8 of program 12 gives 11 * 10 + 7 = 117, the last step element. The same number
        // picks the step's name and is stored in column 0 as the key by which FillCells finds the
        // row's parameters.
        const int element = (p - 1) * kStepsPerProgram + (s - 1);
        cells.SetFormat(row, 0, kNumberFormat);
        cells.SetFormat(row, 1, kNumberFormat);
        cells.SetFormat(row, kStepNameColumn, kNameFormat);
        cells.SetText(row, 0, QString::number(p));
        cells.SetText(row, 1, QString::number(s));
        cells.SetText(row, kStepNameColumn, Qt8(m_pDocument->m_strObjectNames[static_cast<std::size_t>(element)]));
        cells.SetData(row, 0, static_cast<long>(element));
      }
    }
  }
  // Makes sure of room for the two closing rows, whatever the preset count: 121 + 2 = 123 rows
  // with the steps, 3 + 2 = 5 without.
  if (cells.RowCount() < row + 2) cells.SetRowCount(row + 2);
  for (const auto& [element, name] : {std::pair{kAlarmElement, t::kRowAlarm}, std::pair{kStopElement, t::kRowStop}}) {
    cells.SetData(row, 0, element);
    cells.SetFormat(row, kStepNameColumn, kNameFormat);
    cells.SetText(row, kStepNameColumn, Qt8(name));
    ++row;
  }
}

// Called with the cursor behind a finished group, so the mark lands on the first column of the
// next group, or on the spare column after the last one.
void CGVZ880TableView::MarkSeparator(int column) { m_Grid->Model().SetData(kCaptionRow, column, 1L); }

std::string CGVZ880TableView::ProgramTableCaption() const {
  // At the full level FillCells puts two captions of its own in place of this one, as long as the
  // group has a column.
  return AccessLevel() == model::kAccessMinimal ? t::kCaptionProgramLevel0 : t::kCaptionProgramTree;
}

// Shared by the full update and RefillProgramTable, so that both fill the same columns with the
// same caption.
void CGVZ880TableView::FillProgramTable(int object, int& cursor) {
  FillCells(kProgramTable, object - 1, kProgramEntries, cursor, ProgramTableCaption());
}

// The program table and the set points appear at each level, the inspectors at the middle and full
// levels, the switches at the full level only. A converter, switch or channel that belongs to the
// other object is passed over without moving the cursor, so no gap is left. Captions count from 1,
// the device's elements from 0.
int CGVZ880TableView::FillGroups(int object) {
  Device& device = m_pDocument->m_Device;
  // Owners count from 0: object 1 is owner 0.
  const int owner = object - 1;
  const int level = AccessLevel();
  int cursor = kFirstParameterColumn;
  FillProgramTable(object, cursor);
  MarkSeparator(cursor);
  for (int i = 0; i < kConverters; ++i) {
    if (device.GetInputOwner(device.Structure().Get(kConverterInputCode, i)) != owner) continue;
    const char* caption = level == model::kAccessMinimal ? t::kCaptionSetPointLevel0 : t::kCaptionSetPointTree;
    FillCells(kSetPointTable, i, kSetPointEntries, cursor, text::Format(caption, i + 1));
    MarkSeparator(cursor);
  }
  if (level == model::kAccessFull) {
    for (int i = 0; i < kSwitches; ++i) {
      if (device.GetSwitchOwner(i) != owner) continue;
      FillCells(kSwitchTable, i, kSwitchEntries, cursor, text::Format(t::kCaptionSwitch, i + 1));
      MarkSeparator(cursor);
    }
  }
  if (level == model::kAccessMiddle || level == model::kAccessFull) {
    for (int i = 0; i < kChannels; ++i) {
      if (device.GetChannelOwner(i) != owner) continue;
      FillCells(kInspectorTable, i, kInspectorEntries, cursor, text::Format(t::kCaptionInspector, i + 1));
      MarkSeparator(cursor);
    }
  }
  return cursor + 1;  // the separator's column is the last one needed
}

// Each of the group's parameters takes one column, starting at the cursor, which ends up on the
// first column behind the group. Expects the element numbers of FillRows in column 0.
void CGVZ880TableView::FillCells(int table, int element, int entries, int& cursor, const std::string& caption) {
  const Device& device = m_pDocument->m_Device;
  ObjectTableModel& cells = m_Grid->Model();
  const bool greying = table == kProgramTable && AccessLevel() == model::kAccessMinimal;
  int start = cursor;
  for (int j = 0; j < entries; ++j) {
    // The parameter of row element 0 speaks for the whole column: it gives the name and
    // description, and if it is missing the column is left out and the cursor stays.
    const model::Parameter* header = device.GetBlockParameter(table - 1, element, 0, j);
    if (!header) continue;
    // Two more than the cursor, so that a column is left behind this one for the separator: with
    // the cursor at 15 the grid needs 17 columns, 0 to 16.
    bool added = true;
    while (added && cells.ColumnCount() < cursor + 2) added = m_Grid->InsertColumn() >= 0;
    if (!added) break;  // no room for another column: the group ends here
    cells.SetFormat(kDescriptionRow, cursor, kCaptionFormat);
    cells.SetText(kDescriptionRow, cursor, Qt8(CutBeforeNumberSign(header->GetDescription())));
    cells.SetFormat(kHeaderRow, cursor, kCaptionFormat);
    cells.SetText(kHeaderRow, cursor, Qt8(header->Name()));
    for (int r = kFirstStepRow; r < cells.RowCount(); ++r) {
      // An element for which the device has no such parameter leaves its cell untouched.
      const int rowElement = static_cast<int>(cells.Number(r, 0));
      if (model::Parameter* q = device.GetBlockParameter(table - 1, element, rowElement, j))
        FillParameterCell(r, cursor, *q, greying);
    }
    ++cursor;
  }
  // Taken before the captions are written, as SetGroupCaption moves start along.
  const int count = cursor - start;
  if (table == kProgramTable && AccessLevel() == model::kAccessFull && count > 0) {
    // The last column gets a caption of its own. With 16 columns from 3 on, the first call covers
    // 3 to 17 and leaves start at 18, where the second one continues.
    SetGroupCaption(t::kCaptionProgramTree, count - 1, start);
    SetGroupCaption(t::kCaptionAlarmDecision, 1, start);
  } else {
    SetGroupCaption(caption, count, start);
  }
}

// Repeats the caption in each column of the group and leaves the cursor behind them; a count of 0
// changes nothing.
void CGVZ880TableView::SetGroupCaption(const std::string& caption, int count, int& cursor) {
  ObjectTableModel& cells = m_Grid->Model();
  for (int i = 0; i < count; ++i, ++cursor) {
    cells.SetFormat(kCaptionRow, cursor, kCaptionFormat);
    cells.SetText(kCaptionRow, cursor, Qt8(caption));
  }
}

void CGVZ880TableView::FillParameterCell(int row, int column, model::Parameter& q, bool greying) {
  ObjectTableModel& cells = m_Grid->Model();
  const std::string type = q.Type();
  const bool typed = IsTypedValue(type);
  cells.SetText(row, column, Qt8(q.Value()));
  // This pointer is what ParameterAt returns later, to the commands and to the colouring of cells
  // further right in the same row.
  cells.SetData(row, column, &q);
  ColourCell(row, column, q, greying);
  cells.SetFormat(row, column, typed ? kEditBoxCellFormat : kListCellFormat);
  // The editing mode belongs to the column, so one row with an editable parameter is enough to
  // switch it on, and a later row of another kind would replace it. Rows that cannot be edited
  // leave it alone.
  if (q.IsEditable() || type == model::texts::kUnknownType)
    cells.SetColumnEditing(column, typed ? CellEditing::kEditBox : CellEditing::kDropDownList);
}

// Relies on the columns being filled from left to right: the transition stands 1, 2 or 3 columns
// before the sensor, set point and time, and its pointer is already in the row.
void CGVZ880TableView::ColourCell(int row, int column, const model::Parameter& q, bool greying) {
  ObjectTableModel& cells = m_Grid->Model();
  model::Colour background = kColourWhite;
  if (greying) {
    // The transition condition of the step decides which of its sensor, set point and time matter.
    const auto transition = [&](int left) -> const model::Parameter* {
      // The name is checked because a column that was left out shifts the others; if something
      // else stands there, the cell stays white.
      const model::Parameter* p = cells.ParameterAt(row, column - left);
      return NamedNoCase(p, t::kTransitionName) ? p : nullptr;
    };
    const auto byTime = [](const model::Parameter* lg) { return !lg->DiffersFromFilter(kTransitionItemByTime, "", false); };
    // The first parameter column is 3, so a transition one to the left needs at least column 4;
    // the 5 and 6 below follow in the same way.
    if (NamedNoCase(&q, t::kSensorName) && column >= 4) {
      if (const model::Parameter* lg = transition(1); lg && byTime(lg)) background = kColourLightGrey;
    } else if (NamedNoCase(&q, t::kSetPointName) && column >= 5) {
      if (const model::Parameter* lg = transition(2); lg && byTime(lg)) background = kColourLightGrey;
    } else if (NamedNoCase(&q, t::kTimeName) && column >= 6) {
      if (const model::Parameter* lg = transition(3); lg && lg->DiffersFromFilter(0, t::kTimeWord, false))
        background = kColourLightGrey;
    }
  }
  // Written even when white: RefillProgramTable does not clear the cells first, so a grey from an
  // earlier transition value would otherwise stay.
  cells.SetBackgroundColour(row, column, background);

  cells.SetTextColour(row, column, TableTextColour(q));
}

// Redoes the program table alone, from its fixed first column, for instance to renew the greying
// after a transition has changed. It relies on the rows and element numbers of the last full
// update.
void CGVZ880TableView::RefillProgramTable() {
  const int object = GetActiveObject();
  if (object == 0 || !m_pDocument) return;
  int cursor = kFirstParameterColumn;
  FillProgramTable(object, cursor);
  m_Grid->Redraw();
}

// The parameter tree shows the same parameters; hidden behind this tab it is refreshed when shown again.
void CGVZ880TableView::ParameterEdited(model::Parameter& /*parameter*/) {
  if (m_UpdateOtherViews) m_UpdateOtherViews(this);
}

int CGVZ880TableView::WriteAtOnce(model::Parameter& parameter) {
  // A callback, if set, takes the place of the global function; either way the result is passed on
  // unchanged.
  return m_AutoWriteParameter ? m_AutoWriteParameter(parameter) : ::AutoWriteParameter(&parameter);
}

// --- commands ------------------------------------------------------------------------------------

bool CGVZ880TableView::HandlesCommand(int id) {
  switch (id) {
    case cmd::kReadBranch:
    case cmd::kWriteBranch:
    case cmd::kCompareCells:
    case cmd::kClearCells:
    case cmd::kGoToTreeBranch:
    case cmd::kFilePrint:
    case cmd::kHelp: return true;
    default: return false;
  }
}

bool CGVZ880TableView::OnCommand(int id) {
  switch (id) {
    case cmd::kReadBranch: DoCellCommand(CellOperation::kRead); return true;
    case cmd::kWriteBranch: DoCellCommand(CellOperation::kWrite); return true;
    case cmd::kCompareCells: DoCellCommand(CellOperation::kCompare); return true;
    case cmd::kGoToTreeBranch: DoCellCommand(CellOperation::kGoToBranch); return true;
    case cmd::kClearCells: OnClearCells(); return true;
    case cmd::kFilePrint: OnPrint(); return true;
    case cmd::kHelp: OnHelp(); return true;
    default: return false;
  }
}

// Gives nullptr without a device, so callers have to test the result. The menu belongs to the
// parent unless the caller deletes it sooner.
QMenu* CGVZ880TableView::CreateCellMenu(QWidget* parent) {
  if (NoDeviceMode()) return nullptr;
  auto* menu = new QMenu(parent);
  menu->setObjectName(QString::number(cmd::kTableMenu));
  const auto add = [this, menu](const char* caption, int id) {
    QAction* action = menu->addAction(Qt8(caption));
    action->setData(id);
    // With the view as context object, the connection ends when the view is destroyed.
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  };
  add(t::kMenuGoToBranch, cmd::kGoToTreeBranch);
  add(t::kMenuReadCells, cmd::kReadBranch);
  add(t::kMenuWriteCells, cmd::kWriteBranch);
  add(t::kMenuCompareCells, cmd::kCompareCells);
  add(t::kMenuClearCells, cmd::kClearCells);
  return menu;
}

void CGVZ880TableView::OnContextMenu(const QPoint& globalPos) {
  // Deleted as soon as exec returns, which also takes it off the view's children; otherwise one
  // menu would pile up with each click.
  std::unique_ptr<QMenu> menu(CreateCellMenu(this));
  if (menu) menu->exec(globalPos);
}

void CGVZ880TableView::DoCellCommand(CellOperation operation) {
  if (!m_pDocument) return;
  if (operation == CellOperation::kGoToBranch) {
    GoToBranch();
    return;
  }
  // As the pop-up menu: without a device the exchange sends nothing, and its log would tell of values
  // read, written or compared.
  if (NoDeviceMode()) return;
  Device& device = m_pDocument->m_Device;
  // The selection is gathered into the device's list before the exchange starts. Header cells and
  // empty cells have no parameter and are skipped, so the total equals the length of the list and
  // may be 0.
  device.m_GroupParameters.clear();
  model::g_ProgressDone = 0;
  int total = 0;
  for (const GridCell& cell : m_Grid->GetSelectedCells()) {
    if (model::Parameter* p = m_Grid->Model().ParameterAt(cell.row, cell.column)) {
      device.m_GroupParameters.push_back(p);
      ++total;
    }
  }
  g_ProgressTotal = total;
  switch (operation) {
    case CellOperation::kRead: RunGroupExchange(ExchangeMode::kGroupRead); break;
    case CellOperation::kWrite: RunGroupExchange(ExchangeMode::kGroupWrite); break;
    case CellOperation::kCompare: RunGroupExchange(ExchangeMode::kGroupCompare); break;
    // Already dealt with above; it stands here so that the switch names each operation.
    case CellOperation::kGoToBranch: break;
  }
  m_pDocument->UpdateAllViews();
}

// Uses the document without testing it, which DoCellCommand has done before the call.
void CGVZ880TableView::GoToBranch() {
  const GridCell focus = m_Grid->GetFocusCell();
  model::Parameter* parameter = m_Grid->Model().ParameterAt(focus.row, focus.column);
  if (!parameter || !m_pDocument->m_pMainTree) return;
  model::DescBranch* branch = m_pDocument->m_pMainTree->FindBranchOf(parameter);
  if (!branch) return;
  CGVZ880TreeListView* view = m_ShowTreeTab ? m_ShowTreeTab() : nullptr;
  if (!view) return;
  CParamTreeCtrl& tree = view->Tree();
  // The first of two searches: it finds the item of the branch and opens it, the second one finds
  // the parameter inside.
  if (model::TreeItem item = view->FindItemForParameter(view->RootItem(), "", branch->GetSingleParameterOrSelf())) {
    // Opened from the root down, so that each branch fills its rows before its child opens.
    std::vector<QTreeWidgetItem*> chain;
    // Gathered from the item up to the root, hence the walk in reverse below.
    for (QTreeWidgetItem* q = tree.ItemFromHandle(item); q; q = q->parent()) chain.push_back(q);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->setExpanded(true);
  }
  // Searched only now, since the rows of a branch are filled when it opens.
  if (model::TreeItem item = view->FindItemForParameter(view->RootItem(), "", model::TreeObject(parameter))) {
    tree.SetCurrentItem(item);
    tree.scrollToItem(tree.ItemFromHandle(item));
    tree.setFocus();
  }
}

// Clears the parameters themselves, not just their cells, and sends nothing, so it also works
// without a device. The other views are updated because they may show the same parameters.
void CGVZ880TableView::OnClearCells() {
  if (!m_pDocument) return;
  for (const GridCell& cell : m_Grid->GetSelectedCells()) {
    if (model::Parameter* p = m_Grid->Model().ParameterAt(cell.row, cell.column)) {
      p->SetValue(model::texts::kNoData);
      p->SetStatus("");
      // Comes last, so that no change mark set along with the new value is left behind.
      p->ClearChangeFlags();
    }
  }
  m_pDocument->UpdateAllViews();
}

void CGVZ880TableView::OnHelp() {
  if (!m_pDocument) return;
  const GridCell focus = m_Grid->GetFocusCell();
  model::Parameter* parameter = m_Grid->Model().ParameterAt(focus.row, focus.column);
  if (!parameter) return;
  m_pDocument->m_pDescribedParameter = parameter;
  m_Grid->TakeFocus();
  // The help is placed at the middle of the focused cell; a negative coordinate becomes 0.
  const QPoint centre = m_Grid->CellCentreOnScreen(focus);
  ShowParameterHelp(m_Grid->Tip(), *parameter, m_pDocument->m_strTooltipFile,
                    m_pDocument->m_Device.m_ProgramSettings.GetValue("A.Len"), std::max(centre.x(), 0),
                    std::max(centre.y(), 0));
}

// Cell (0, 0) holds the object's caption that OnUpdate wrote there, and the document's title is
// added to it. Free of any dialog, so it serves any paged device, not just the printer of OnPrint.
bool CGVZ880TableView::PrintTo(QPagedPaintDevice& device) {
  QString title = m_Grid->Model().Text(0, 0);
  if (m_pDocument) title += QStringLiteral(" - ") + Qt8(m_pDocument->GetTitle());
  return m_Grid->Print(device, title);
}

void CGVZ880TableView::OnPrint() {
  QPrinter printer(QPrinter::HighResolution);
  // Set before the dialog opens, so landscape is a preset that the user can still change there.
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, this);
  // Cancelling ends quietly; the message below is for a print that failed.
  if (dialog.exec() != QDialog::Accepted) return;
  if (!PrintTo(printer)) platform::ShowPrompt({{}, t::kPrintFailed, platform::PromptIcon::Error});
}

}  // namespace ui

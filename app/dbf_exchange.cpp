/*
 * Carries parameters between a document's main tree and a DBF table, with
 * model::ParameterDbfRecord as the common form. On export the tree yields a list of records, each
 * is turned into a row, and the file takes shape when the table is closed. On import the live rows
 * are gathered into a map by key and compared with the tree's own keys before the tree receives
 * them, so a refused table changes nothing. The Run functions put the file dialogs in front of
 * these two paths. Columns are found by name, so FillDbfRow, ReadDbfRow and ParameterTableFields
 * must use the same names.
 */
#include "app/dbf_exchange.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/dbf_exchange_texts.h"
#include "app/file_dialog_folder.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "model/desc_branch.h"
#include "model/name_hash.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace app {

namespace {

namespace t = dbf_texts;
using Text = model::ParameterDbfRecord::Text;

// The fraction dropped; values beyond the 32-bit range saturate.
std::int32_t ToInt(float number) {
  // The comparison is done in double, which holds both 32-bit limits exactly; a float would round
  // the upper one to 2147483648. So 3e9 gives 2147483647, and -2.7 gives -2.
  const double value = std::trunc(static_cast<double>(number));
  if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// The text starts as the record's present one, so when the table lacks the column GetField leaves
// it alone and the same text is stored back.
void ReadText(const DbfRecord& row, const char* name, Text field, model::ParameterDbfRecord& record) {
  std::string text = record.RawText(field);
  row.GetField(name, text);
  record.SetRawText(field, text);
}

// The parameter is a copy that doubles as the fallback: GetField overwrites it if the column
// exists, otherwise the caller gets its own value back.
bool ReadLogical(const DbfRecord& row, const char* name, bool current) {
  row.GetField(name, current);
  return current;
}

std::int32_t ReadInteger(const DbfRecord& row, const char* name, std::int32_t current) {
  float number = static_cast<float>(current);
  row.GetField(name, number);
  return ToInt(number);
}

// The system's cause, when there is one, on the line that the text leaves for it.
void ShowOpenFailure(const std::string& path, const std::string& reason = {}) {
  platform::ShowPrompt({std::string(), platform::text::Format(t::kOpenFailed, path.c_str()) + reason,
                        platform::PromptIcon::Error, platform::PromptButtons::Ok});
}

// "Файлы DBase|*.dbf|Все файлы|*.*||" in the form of the Qt file dialogs.
QString QtFilter() {
  // Dropping empty parts removes what the closing "||" would add, leaving label and pattern in
  // turn. The result is "Файлы DBase (*.dbf);;Все файлы (*)".
  const QStringList parts = QString::fromUtf8(t::kFilter).split('|', Qt::SkipEmptyParts);
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    // In Qt "*.*" asks for a dot in the name, so files without an extension would be hidden; "*"
    // matches them too.
    if (pattern == "*.*") pattern = "*";
    filters << parts[i] + " (" + pattern + ")";
  }
  return filters.join(";;");
}

// Whether some row of the table has the key of a parameter of the tree.
bool NamesAnyParameter(const model::DbfRecordMap& rows, const model::DescBranch& tree) {
  // An empty map cannot match, so the tree need not be exported for the comparison.
  if (rows.empty()) return false;
  std::vector<model::ParameterDbfRecord> parameters;
  tree.ExportDbf(parameters);
  return std::any_of(parameters.begin(), parameters.end(), [&](const model::ParameterDbfRecord& parameter) {
    // The key must be built exactly as in ReadDbfRows, from the linear index and the hash of the
    // name in UTF-8. Hashing the CP866 bytes on one side would make non-ASCII names miss.
    const std::string name = platform::text::Cp866ToUtf8(parameter.RawText(Text::Name));
    return rows.contains(model::DbfImportKey(parameter.linearIndex(), model::NameHash(name)));
  });
}

// The table holds the main tree's parameters: without that tree an export would write an empty table
// and an import would apply nothing, each without a word. Told as the parameter list's export tells it.
bool RefusedWithoutMainTree(const CGVZ880Doc& doc) {
  // True means that the caller must stop and that the user has already been told, so callers
  // return without a message of their own.
  if (doc.m_pMainTree) return false;
  platform::ShowPrompt({doc_texts::kImpossible, doc_texts::kNoTree, platform::PromptIcon::Error,
                        platform::PromptButtons::Ok});
  return true;
}

}  // namespace

std::string ProposedDbfName(const std::string& title) {
  std::string name = title.empty() ? std::string(t::kDefaultTitle) : title;
  const std::string_view ending = t::kDocumentExtension;
  // The length test comes first because the subtraction is unsigned and would wrap for a title
  // shorter than the ending. One ending is removed: "a.880" becomes "a.dbf", while "a.880.880"
  // becomes "a.880.dbf".
  if (name.size() >= ending.size() &&
      platform::text::EqualsNoCase(std::string_view(name).substr(name.size() - ending.size()), ending)) {
    name.resize(name.size() - ending.size());
  }
  return name + t::kDbfExtension;
}

// The widths add up to 260 bytes, so a record takes 261 with its deletion byte. Changing a width
// moves the offsets of the fields after it, and a text longer than its column loses its beginning.
std::unique_ptr<DbfFieldList> ParameterTableFields() {
  auto fields = std::make_unique<DbfFieldList>();
  fields->AddField(t::kFieldConfId, 'N', 4);
  fields->AddField(t::kFieldName, 'C', 9);
  fields->AddField(t::kFieldDesc, 'C', 80);
  fields->AddField(t::kFieldValue, 'C', 64);
  fields->AddField(t::kFieldHasLIndex, 'L', 1);
  fields->AddField(t::kFieldLIndex, 'N', 8);
  fields->AddField(t::kFieldDAddress, 'N', 4);
  fields->AddField(t::kFieldCanWrite, 'L', 1);
  fields->AddField(t::kFieldAtrAccess, 'L', 1);
  fields->AddField(t::kFieldAtrOwner, 'L', 1);
  fields->AddField(t::kFieldError, 'C', 80);
  fields->AddField(t::kFieldNeedUpdate, 'L', 1);
  fields->AddField(t::kFieldNeedUAcc, 'L', 1);
  fields->AddField(t::kFieldNeedUOwn, 'L', 1);
  fields->AddField(t::kFieldPrivacy, 'N', 4);
  return fields;
}

void FillDbfRow(const model::ParameterDbfRecord& record, DbfRecord& row) {
  // This column is written as 0 and ReadDbfRow does not read it back. The numbers here are passed
  // as float on purpose: an integer would convert equally well to float and to bool, and the call
  // would be ambiguous.
  row.SetField(t::kFieldConfId, 0.0f);
  row.SetField(t::kFieldName, record.RawText(Text::Name));
  row.SetField(t::kFieldDesc, record.RawText(Text::Description));
  row.SetField(t::kFieldValue, record.RawText(Text::Value));
  row.SetField(t::kFieldHasLIndex, record.hasIndex());
  row.SetField(t::kFieldLIndex, static_cast<float>(record.linearIndex()));
  row.SetField(t::kFieldDAddress, static_cast<float>(record.addressOffset()));
  row.SetField(t::kFieldCanWrite, record.editable());
  // The attributes and change marks become T or F, so a value such as 2 comes back from the table
  // as 1.
  row.SetField(t::kFieldAtrAccess, record.accessAttribute() != 0);
  row.SetField(t::kFieldAtrOwner, record.ownerAttribute() != 0);
  row.SetField(t::kFieldError, record.RawText(Text::Status));
  row.SetField(t::kFieldNeedUpdate, record.changedByUser() != 0);
  row.SetField(t::kFieldNeedUAcc, record.accessChanged() != 0);
  row.SetField(t::kFieldNeedUOwn, record.ownerChanged() != 0);
  // The privacy is a signed byte.
  row.SetField(t::kFieldPrivacy, static_cast<float>(static_cast<std::int8_t>(record.privacy())));
}

// Each present value is passed along as the fallback for a missing column. The assignments here
// must mirror FillDbfRow; a column written there but left out here would be lost on import.
void ReadDbfRow(const DbfRecord& row, model::ParameterDbfRecord& record) {
  ReadText(row, t::kFieldName, Text::Name, record);
  ReadText(row, t::kFieldDesc, Text::Description, record);
  ReadText(row, t::kFieldValue, Text::Value, record);
  record.setHasIndex(ReadLogical(row, t::kFieldHasLIndex, record.hasIndex()));
  record.setLinearIndex(ReadInteger(row, t::kFieldLIndex, record.linearIndex()));
  record.setAddressOffset(ReadInteger(row, t::kFieldDAddress, record.addressOffset()));
  record.setEditable(ReadLogical(row, t::kFieldCanWrite, record.editable()));
  record.setAccessAttribute(ReadLogical(row, t::kFieldAtrAccess, record.accessAttribute() != 0) ? 1 : 0);
  record.setOwnerAttribute(ReadLogical(row, t::kFieldAtrOwner, record.ownerAttribute() != 0) ? 1 : 0);
  ReadText(row, t::kFieldError, Text::Status, record);
  record.setChangedByUser(ReadLogical(row, t::kFieldNeedUpdate, record.changedByUser() != 0) ? 1 : 0);
  record.setAccessChanged(ReadLogical(row, t::kFieldNeedUAcc, record.accessChanged() != 0) ? 1 : 0);
  record.setOwnerChanged(ReadLogical(row, t::kFieldNeedUOwn, record.ownerChanged() != 0) ? 1 : 0);
  // The fallback is sign-extended to match the form in the table. A privacy of 200 is written as
  // -56, and masking -56 with 0xFF gives 200 again.
  const std::int32_t privacy = ReadInteger(row, t::kFieldPrivacy, static_cast<std::int8_t>(record.privacy()));
  record.setPrivacy(static_cast<std::uint8_t>(privacy & 0xFF));
}

model::DbfRecordMap ReadDbfRows(const DbfFile& file) {
  model::DbfRecordMap map(17);
  // A file that has not been opened successfully has no field list, and the row below needs one
  // for its size and offsets.
  if (!file.Fields()) return map;
  DbfRecord row(*file.Fields());
  // One working record for all rows: a field the table lacks keeps the previous row's part.
  model::ParameterDbfRecord work;
  // Record numbers start at 1, as ReadRecord expects.
  for (std::uint32_t n = 1; n <= file.RecordCount(); ++n) {
    char deletion = 0;
    // A blank marks a live record. A row with another mark is skipped before it reaches the
    // working record, so its contents do not leak into later rows.
    if (!file.ReadRecord(n, deletion, row) || deletion != ' ') continue;
    ReadDbfRow(row, work);
    const std::string name = platform::text::Cp866ToUtf8(work.RawText(Text::Name));
    map.insert_or_assign(model::DbfImportKey(work.linearIndex(), model::NameHash(name)), work);
  }
  return map;
}

bool ExportDbfFile(CGVZ880Doc& doc, const std::string& path) {
  if (RefusedWithoutMainTree(doc)) return false;
  WaitCursorScope wait(doc.Ui());
  DbfFile file;
  // Open takes over the field list and checks that a file can be made at the path, but writes no
  // table yet.
  if (file.Open("wb+", path, ParameterTableFields()) != 0) {
    ShowOpenFailure(path, file.Reason());
    return false;
  }
  std::vector<model::ParameterDbfRecord> records;
  doc.m_pMainTree->ExportDbf(records);
  for (const model::ParameterDbfRecord& record : records) {
    // The row points into the file's field list, so it can be made only after Open and must not
    // outlive the file object.
    DbfRecord row(*file.Fields());
    FillDbfRow(record, row);
    file.AppendRecord(row);
  }
  // This is where the table reaches the disk, so a full disk or a similar failure shows up here
  // and not in the loop above.
  if (!file.Close()) {
    ShowOpenFailure(path, file.Reason());
    return false;
  }
  return true;
}

bool ImportDbfFile(CGVZ880Doc& doc, const std::string& path) {
  if (RefusedWithoutMainTree(doc)) return false;
  WaitCursorScope wait(doc.Ui());
  DbfFile file;
  if (file.Open("rb+", path) != 0) {
    // Nothing is applied: without rows every parameter would lose its value.
    ShowOpenFailure(path, file.Reason());
    return false;
  }
  // The rows must be read before Close, since ReadRecord refuses a closed table.
  const model::DbfRecordMap rows = ReadDbfRows(file);
  file.Close();
  if (!NamesAnyParameter(rows, *doc.m_pMainTree)) {
    // Another program's table, or one without rows: applied, it would only reset every parameter.
    ShowOpenFailure(path);
    return false;
  }
  int missingCount = 0;
  std::string missingList;
  // The limit bounds the list of names, which keeps the message box to a readable size when a
  // table lacks many parameters.
  doc.m_pMainTree->ImportDbf(rows, kDbfMissingListLimit, missingCount, missingList);
  if (!missingList.empty()) {
    platform::ShowPrompt({std::string(), t::kNotDefined + missingList, platform::PromptIcon::Warning,
                          platform::PromptButtons::Ok});
  }
  // The values changed: the views show them, and giving them up asks first, as after a read.
  doc.SetModifiedFlag(true);
  // The callback may be unset, for instance when no views are attached, and calling an empty one
  // would fail.
  if (doc.Ui().updateAllViews) doc.Ui().updateAllViews();
  return true;
}

void RunExportDbf(CGVZ880Doc& doc, QWidget* parent) {
  // ExportDbfFile makes the same check for its other callers; made here as well, it spares the
  // user choosing a file for an export that cannot run.
  if (RefusedWithoutMainTree(doc)) return;
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QtFilter());
  dialog.setDefaultSuffix(QString::fromUtf8(t::kDefaultSuffix));
  // With this option off the dialog asks before an existing file is chosen, and ExportDbfFile
  // itself does not ask.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  StartInFileFolder(dialog);
  dialog.selectFile(QString::fromStdString(ProposedDbfName(doc.GetTitle())));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The folder is remembered before the export runs, so it is kept even if the export then fails.
  RememberFileFolder(dialog.selectedFiles().front().toStdString());
  ExportDbfFile(doc, dialog.selectedFiles().front().toStdString());
}

void RunImportDbf(CGVZ880Doc& doc, QWidget* parent) {
  if (RefusedWithoutMainTree(doc)) return;
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The dialog accepts only a file that exists, though ImportDbfFile still handles one that cannot
  // be opened.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QtFilter());
  dialog.setDefaultSuffix(QString::fromUtf8(t::kDefaultSuffix));
  StartInFileFolder(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  RememberFileFolder(dialog.selectedFiles().front().toStdString());
  ImportDbfFile(doc, dialog.selectedFiles().front().toStdString());
}

}  // namespace app

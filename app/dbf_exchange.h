#pragma once
// The configuration's parameters as a dBase III table: export of the main tree into a table and
// import of a table back into it. Each row carries one parameter (model::ParameterDbfRecord); the
// texts stay in the OEM code page (CP866) that the record holds.

#include <memory>
#include <string>

#include "app/dbf_file.h"
#include "model/parameter_dbf_record.h"

class QWidget;

namespace app {

class CGVZ880Doc;

// The import lists at most this many missing parameters by name (the rest as one closing line).
inline constexpr int kDbfMissingListLimit = 20;

// The file name the save dialog proposes: the document's title without a ".880" ending (any case),
// "Параметры" for an empty title, then ".dbf".
std::string ProposedDbfName(const std::string& title);

// The fifteen fields of the parameter table, in their order.
std::unique_ptr<DbfFieldList> ParameterTableFields();

// One row of the table from a parameter's record, and back. Reading leaves the parts of `record`
// whose field the table does not have as they were; numbers lose their fraction.
void FillDbfRow(const model::ParameterDbfRecord& record, DbfRecord& row);
void ReadDbfRow(const DbfRecord& row, model::ParameterDbfRecord& record);

// The live rows of an open table by import key; a later row with the same key replaces an earlier one.
model::DbfRecordMap ReadDbfRows(const DbfFile& file);

// Writes every parameter of the main tree into the table at `path`; false, after the message, when
// there is no main tree (no file is written) or the file could not be written.
bool ExportDbfFile(CGVZ880Doc& doc, const std::string& path);
// Applies the table at `path` to the main tree and lists the parameters it did not define; false,
// after the message, when there is no main tree, or the file could not be opened, holds no table or
// none of its rows names a parameter of the tree (the tree is left alone).
bool ImportDbfFile(CGVZ880Doc& doc, const std::string& path);

// Command 302 "Экспорт в DBF": the save dialog, then ExportDbfFile.
void RunExportDbf(CGVZ880Doc& doc, QWidget* parent);
// Command 303 "Импорт из DBF": the open dialog, then ImportDbfFile.
void RunImportDbf(CGVZ880Doc& doc, QWidget* parent);

}  // namespace app

#pragma once
// The reference page of every parameter of the main tree ("parlist.html"): the parameters grouped by
// tree branch, followed by the fixed table of the operative parameters. The page is for reading in a
// browser; the program never reads it back.

#include <string>
#include <vector>

#include "model/parameter_info.h"

class QWidget;

namespace model {
class DescBranch;
}  // namespace model

namespace app {

class CGVZ880Doc;

// The fixed table of the operative parameters that follows the list (UTF-8).
std::string OperativeParameterTable();

// The group title of a branch path: "<" and ">" escaped, "№1" shown as "№..." so that the first of a
// numbered series reads like any of them.
std::string GroupTitleText(const std::string& groupPath);

// The whole page for the rows in their order, in Windows-1251. A row starts a new group when its path
// differs from the previous row's in more than the case of its Latin and Cyrillic letters.
std::string BuildParameterListHtml(const std::vector<model::ParameterInfo>& rows, const std::string& levelCaption);

// Collects the rows of the main tree and writes the page into `folder` (with a trailing '/'); returns
// the file's path, or an empty text when the document has no main tree or the page could not be
// written (the box is shown then).
std::string ExportParameterListHtml(CGVZ880Doc& doc, const std::string& folder);

// Command 154 "Экспорт списка параметров в HTML": the page written into the document's program
// folder (the writable data folder) and opened in the user's default browser.
void RunExportHtml(CGVZ880Doc& doc, QWidget* parent);

}  // namespace app

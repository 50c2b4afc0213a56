/*
 * Turns the parameters of the document's main tree into one HTML page, writes it to disk and opens
 * it. RunExportHtml calls ExportParameterListHtml, which collects the rows, has
 * BuildParameterListHtml make the page and writes the bytes; the path it returns, empty on
 * failure, decides whether anything is opened. The page is put together in UTF-8 and converted
 * once, at the very end, so the helpers must all deliver UTF-8. The functions share no mutable
 * state; the fixed markup and wording come from the html_texts constants.
 */
#include "app/parameter_list_html.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>

#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/parameter_list_html_texts.h"
#include "measurement/qt/desktop_open.h"
#include "model/desc_branch.h"
#include "model/name_hash.h"
#include "model/parameter.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace app {

namespace {

namespace t = html_texts;
using platform::text::Format;

// Replaces in place from left to right and resumes behind the inserted text, so a replacement is
// not scanned again. `from` must not be empty: an empty one is found at every position and the
// loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// One row of the operative table: its cells in column order.
struct OperRow {
  const char* name;
  const char* meaning;
  const char* indexing;
  // Holds HTML, not plain text: the value types carry their own <br> line breaks. Like the other
  // fields it is a borrowed pointer whose text must outlive the row.
  const char* valueType;
  const char* writable;
};

// How the device codes the values; the exception codes stand where the value would be.
constexpr char kReadType[] =
    "float (4 байта, IEEE)<br>\nКоды исключений вместо значения:<br>\n"
    "0x0 - значение заведомо неверно<br>\n0x6 - данные не готовы<br>\n0x7 - датчик отключен<br>\n"
    "0x8, 0x9 - температура холодного спая слишком высока или слишком низка<br>\n"
    "0xA, 0xB - вычисленное значение слишком велико или слишком мало<br>\n"
    "0xC - короткое замыкание<br>\n0xD - обрыв датчика<br>\n0xE - нет связи с преобразователем<br>\n"
    "0xF - неверный калибровочный коэффициент";
// Sends the reader to the rEAd row for the common codes, so changing the code list in kReadType
// changes what this cell says too.
constexpr char kCalcType[] =
    "float (4 байта, IEEE)<br>\nКоды исключений те же, что у rEAd, и<br>\n"
    "0x5000000 .. 0x500000A - ошибки вычисления";
constexpr char kRegisterType[] =
    "float (4 байта, IEEE)<br>\nПризнак ошибки - единица в первых четырех битах первого байта";
constexpr char kOutputType[] = "float (4 байта, IEEE)<br>\nКоды исключений: 0x0, 0x1";
constexpr char kSetPointType[] = "float (4 байта, IEEE)<br>\nКоды исключений: 0x6, 0x3000001, 0x3000002";
constexpr char kKeyType[] = "0 - выключен<br>\n1 - включен";
constexpr char kProgramType[] =
    "Номер программы<br>\nЗапись меняет номер, когда бит запроса равен 0 и объект остановлен";
constexpr char kStepType[] = "Номер шага<br>\nЗапись меняет номер, когда бит запроса равен 0 и объект остановлен";

// Builds the value type cell of the r.St row, one line per state: "0 - Останов", then "1 - Работа"
// and so on up to 9. The number is the position in the array, so the order of the entries is the
// meaning of the codes.
std::string StateType() {
  const char* states[] = {t::kObjectState0, t::kObjectState1, t::kObjectState2, t::kObjectState3,
                          t::kObjectState4, t::kObjectState5, t::kObjectState6, t::kObjectState7,
                          t::kObjectState8, t::kObjectState9};
  std::string out;
  // The bound is written out separately from the array and must change along with it.
  for (int i = 0; i < 10; ++i) {
    // The break goes before each entry but the first, which leaves none at the end of the cell.
    if (i) out += "<br>\n";
    out += Format("%d - ", i) + states[i];
  }
  return out;
}

// Puts the text in without escaping, which the value types with their <br> rely on. Plain text
// containing "<" has to be escaped by the caller.
std::string Cell(std::string_view text) { return "<td>" + std::string(text) + "</td>\n"; }

// Writes the column captions of a group. There are eight of them, the same number that the colspan
// in kGroupStart spans.
void WriteGroupHeader(std::ostringstream& out) {
  out << t::kHeaderStart << t::kHeaderCell0 << t::kHeaderCell1 << t::kHeaderCell2 << t::kHeaderCell3
      << t::kHeaderCell4 << t::kHeaderCell5 << t::kHeaderCell6 << t::kHeaderCell7 << "</tr>\n";
}

}  // namespace

std::string OperativeParameterTable() {
  // Kept in a named variable because the last row below stores its c_str(); a temporary would be
  // gone before the rows are written.
  const std::string state = StateType();
  const OperRow rows[] = {
      {t::kOperRow1Name, t::kOperRow1Meaning, t::kOperRow1Indexing, kReadType, t::kOperRow1Writable},
      {t::kOperRow2Name, t::kOperRow2Meaning, t::kOperRow2Indexing, kCalcType, t::kOperRow2Writable},
      {t::kOperRow3Name, t::kOperRow3Meaning, t::kOperRow3Indexing, kRegisterType, t::kOperRow3Writable},
      {t::kOperRow4Name, t::kOperRow4Meaning, t::kOperRow4Indexing, kOutputType, t::kOperRow4Writable},
      {t::kOperRow5Name, t::kOperRow5Meaning, t::kOperRow5Indexing, kSetPointType, t::kOperRow5Writable},
      {t::kOperRow6Name, t::kOperRow6Meaning, t::kOperRow6Indexing, kKeyType, t::kOperRow6Writable},
      {t::kOperRow7Name, t::kOperRow7Meaning, t::kOperRow7Indexing, kProgramType, t::kOperRow7Writable},
      {t::kOperRow8Name, t::kOperRow8Meaning, t::kOperRow8Indexing, kStepType, t::kOperRow8Writable},
      {t::kOperRow9Name, t::kOperRow9Meaning, t::kOperRow9Indexing, state.c_str(), t::kOperRow9Writable},
  };
  std::ostringstream out;
  out << t::kOperHeading << "\n" << t::kTableStart;
  out << "<tr>\n";
  // Seven captions in the same order as the seven cells written for each row below; a new column
  // needs a change in both places.
  for (const char* h : {t::kOperNo, t::kOperCommand, t::kOperHash, t::kOperMeaning, t::kOperIndexing,
                        t::kOperValueType, t::kOperWritable}) {
    out << "<td><strong><b>" << h << "</b></strong></td>\n";
  }
  out << "</tr>\n";
  int number = 1;
  for (const OperRow& row : rows) {
    // The hash is computed from the name on each call rather than stored, so the two cannot drift
    // apart. %04X pads it to at least four upper-case digits: 0x2F would read "002F".
    out << "<tr>\n" << Cell(Format("%d", number++)) << Cell(row.name)
        << Cell(Format("%04X", model::NameHash(row.name))) << Cell(row.meaning) << Cell(row.indexing)
        << Cell(row.valueType) << Cell(row.writable) << "</tr>\n";
  }
  out << "</table>\n";
  return out.str();
}

// Works on a copy, leaving the row's path as it is for the grouping. The three passes do not
// disturb one another, since no replacement contains a text that a later pass looks for: "<№1>"
// becomes "&lt;№...&gt;".
std::string GroupTitleText(const std::string& groupPath) {
  std::string title = groupPath;
  ReplaceAll(title, "<", t::kLt);
  ReplaceAll(title, ">", t::kGt);
  ReplaceAll(title, t::kNumberOne, t::kNumberAny);
  return title;
}

std::string BuildParameterListHtml(const std::vector<model::ParameterInfo>& rows, const std::string& levelCaption) {
  std::ostringstream out;
  out << t::kPageStart << t::kMeta << t::kTitle << t::kBodyStart;
  out << t::kHeadingStart << levelCaption << t::kHeadingEnd;
  out << t::kTableStart;
  // Branch captions are Russian: their case is folded for Cyrillic letters as well. The first row
  // always opens its group, also when its branch happens to be called like the root.
  std::optional<std::string> previousKey;
  // Counts through the whole list and does not restart with a new group.
  int number = 1;
  for (const model::ParameterInfo& row : rows) {
    std::string key = platform::text::LowerRu(row.groupPath);
    // Compares with the previous row only, so the rows must arrive already ordered by branch:
    // paths A, a, B, A give three groups, A, B and A again. An optional without a value is unequal
    // to every string, even an empty one, which is what makes the first row open a group.
    if (key != previousKey) {
      // The title keeps the spelling of the group's first row, as the folded key serves only for
      // comparing. An empty path gets the column captions without a title row.
      if (!row.groupPath.empty()) out << t::kGroupStart << GroupTitleText(row.groupPath) << t::kGroupEnd;
      WriteGroupHeader(out);
      previousKey = std::move(key);
    }
    model::Parameter::WriteHtmlRow(out, number++, row);
  }
  out << t::kTableEnd;
  out << OperativeParameterTable();
  out << t::kPageEnd;
  // Converts the whole page in one go, which must agree with the charset declared in kMeta.
  return platform::text::Utf8ToCp1251(out.str());
}

// An empty result means that the user has already seen a message box, so callers need not report
// the failure again.
std::string ExportParameterListHtml(CGVZ880Doc& doc, const std::string& folder) {
  if (!doc.m_pMainTree) {
    platform::ShowPrompt({doc_texts::kImpossible, doc_texts::kNoTree, platform::PromptIcon::Error,
                          platform::PromptButtons::Ok});
    return {};
  }
  const std::string path = folder + t::kFileName;
  WaitCursorScope wait(doc.Ui());
  std::vector<model::ParameterInfo> rows;
  doc.m_pMainTree->CollectParameterInfo(std::string(), rows);
  const std::string page = BuildParameterListHtml(rows, doc.GetLevelCaption());
  // Covers the writing alone: the page is complete by now, and an exception from collecting or
  // building it goes on to the caller.
  try {
    platform::WriteFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size()));
  } catch (const std::exception& error) {
    // Told, and nothing is opened: the browser would show an older page as if it were this one.
    platform::ShowPrompt({std::string(), std::string(t::kWriteFailed) + path + "\n" + error.what(),
                          platform::PromptIcon::Error, platform::PromptButtons::Ok});
    return {};
  }
  return path;
}

void RunExportHtml(CGVZ880Doc& doc, QWidget* /*parent*/) {
  const std::string path = ExportParameterListHtml(doc, doc.m_strProgramDir);
  // Skips opening without a word, because the export has shown its own box.
  if (!path.empty()) measurement::OpenWrittenFile(path);
}

}  // namespace app

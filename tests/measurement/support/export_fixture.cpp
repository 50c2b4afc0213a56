/*
 * Builds the inputs of the export tests and reads the exported results back. ExportTree keeps the
 * parameters and gives its branch plain pointers to them; LocalTime and Record make the records
 * that WriteDayFile encodes one after another into a file. ReadWorkbook writes the Python script
 * beside the workbook, runs it and turns its tab-separated lines into a WorkbookDump: "A" gives
 * the active sheet, "S" opens a sheet and "C" adds a cell to the sheet opened last. The order of
 * the lines therefore matters.
 */
#include "measurement/support/export_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "measurement/support/protocol_test_support.h"

namespace measurement::test {
namespace {

// Lists every worksheet of an .xlsx with its cells, their types and number formats, independently
// of the library that wrote it.
constexpr const char* kWorkbookScript = R"PY(
import sys, datetime, openpyxl
def esc(s): return str(s).replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')
wb = openpyxl.load_workbook(sys.argv[1])
print('A\t%d' % wb.index(wb.active))
for ws in wb.worksheets:
    a1 = ws['A1']
    fill = a1.fill.fgColor.rgb if a1.fill is not None and a1.fill.fill_type == 'solid' else ''
    width = ws.column_dimensions['A'].width or 0
    print('S\t%s\t%s\t%d\t%s\t%s' % (esc(ws.title), ws.sheet_view.zoomScale or '', 1 if a1.font.b else 0, fill, width))
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None: continue
            if isinstance(v, bool): t, text = 'b', str(v)
            elif isinstance(v, datetime.time): t, text = 't', v.strftime('%H:%M:%S')
            elif isinstance(v, datetime.datetime): t, text = 'd', v.isoformat()
            elif isinstance(v, (int, float)): t, text = 'n', repr(v)
            else: t, text = 's', v
            print('C\t%s\t%s\t%s\t%s' % (c.coordinate, t, esc(c.number_format), esc(text)))
)PY";

// Undoes esc() of the script. A pair is taken as a whole, so an escaped backslash followed by 'n'
// comes back as a backslash and the letter, not as a line break. A backslash at the very end stays
// as it is.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// The parameters live in the deque, so the branch must not delete them.
ExportTree::ExportTree() : root_("oper", 0, 0, 0, 0) { root_.SetOwnsParameters(false); }

model::Parameter& ExportTree::Add(const std::string& name, int linear_index, const std::string& type,
                                  const std::string& description, bool polled) {
  // A deque keeps references to its elements valid when it grows at the end; a vector would leave
  // the pointers in root_ and the references already returned dangling.
  model::Parameter& p = parameters_.emplace_back(name);
  p.SetType(type);
  p.m_nLinearIndex = linear_index;
  p.SetDescription(description);
  if (polled) p.CreatePollTimer();
  root_.AddParameter(&p);
  return p;
}

std::int64_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value means that it is not known whether summer time applies on that date.
  tm.tm_isdst = -1;
  return ProtocolTimeFromLocal(tm);
}

ProtocolRecord Record(std::int64_t time, const std::string& name, std::uint8_t index,
                      std::vector<std::uint8_t> data, bool error) {
  return ProtocolRecord{time, name, index, error, std::move(data)};
}

void WriteDayFile(const std::string& path, const std::vector<ProtocolRecord>& records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  for (const ProtocolRecord& record : records) {
    const auto bytes = EncodeProtocolRecord(record);
    // The records before the failing one have already gone to the stream when this throws.
    if (!bytes) throw std::runtime_error("record does not encode");
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
}

// A file that does not open gives an empty text, not an exception.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

WorkbookDump ReadWorkbook(const std::string& path) {
  WorkbookDump dump;
  const std::string python = FindPythonWith("openpyxl", dump.error);
  if (python.empty()) return dump;
  const std::string script_path = path + ".read.py";
  {
    // The inner block closes the stream, so the whole script is on the disk before Python opens
    // it.
    std::ofstream script(script_path);
    script << kWorkbookScript;
  }
  std::string output;
  // With stderr joined to the output, a Python traceback ends up in dump.error.
  const int status = RunShell(Quote(python) + " " + Quote(script_path) + " " + Quote(path) + " 2>&1", &output);
  std::remove(script_path.c_str());
  if (status != 0) {
    dump.error = "reading the workbook failed: " + output;
    return dump;
  }
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
      const std::size_t tab = line.find('\t', start);
      // At the last field `tab` is npos and substr takes the rest of the line. Empty fields are
      // kept, so a sheet without zoom and fill still has its six fields.
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // The letter and the field count together pass over other lines, such as a warning that came
    // in through stderr.
    if (fields[0] == "A" && fields.size() == 2) dump.active_sheet = std::stoi(fields[1]);
    if (fields[0] == "S" && fields.size() == 6) {
      dump.sheets.push_back({Unescape(fields[1]), {}, fields[2], fields[3] == "1", fields[4], std::stod(fields[5])});
    }
    if (fields[0] == "C" && fields.size() == 5 && !dump.sheets.empty()) {
      // The script prints the number format before the text, while CellDump holds the value before
      // the format: hence 4, then 3.
      dump.sheets.back().cells[fields[1]] = {fields[2].empty() ? '?' : fields[2][0], Unescape(fields[4]),
                                             Unescape(fields[3])};
    }
  }
  return dump;
}

}  // namespace measurement::test

#include "measurement/support/export_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace measurement::test {
namespace {

// Lists every worksheet of an .xlsx with its cells, independently of the library that wrote it.
constexpr const char* kWorkbookScript = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
      'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
      'p': 'http://schemas.openxmlformats.org/package/2006/relationships'}
z = zipfile.ZipFile(sys.argv[1])
book = ET.fromstring(z.read('xl/workbook.xml'))
rels = {r.get('Id'): r.get('Target') for r in ET.fromstring(z.read('xl/_rels/workbook.xml.rels')).findall('p:Relationship', ns)}
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
view = book.find('m:bookViews/m:workbookView', ns)
print('A\t%s' % (view.get('activeTab', '0') if view is not None else '0'))
def esc(s): return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')
for sheet in book.findall('m:sheets/m:sheet', ns):
    target = rels[sheet.get('{%s}id' % ns['r'])]
    data = ET.fromstring(z.read('xl/' + target.lstrip('/').replace('xl/', '', 1)))
    sv = data.find('m:sheetViews/m:sheetView', ns)
    print('S\t%s\t%s' % (esc(sheet.get('name')), sv.get('zoomScale', '') if sv is not None else ''))
    for c in data.iter('{%s}c' % ns['m']):
        t = c.get('t')
        if t == 'inlineStr':
            value = ''.join(x.text or '' for x in c.iter('{%s}t' % ns['m']))
        else:
            v = c.find('m:v', ns)
            value = '' if v is None else v.text or ''
            if t == 's': value = shared[int(value)]
        print('C\t%s\t%s' % (c.get('r'), esc(value)))
)PY";

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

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

ExportTree::ExportTree() : root_("oper", 0, 0, 0, 0) { root_.SetOwnsParameters(false); }

model::Parameter& ExportTree::Add(const std::string& name, int linear_index, const std::string& type,
                                  const std::string& description, bool polled) {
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
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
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
    if (!bytes) throw std::runtime_error("record does not encode");
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

WorkbookDump ReadWorkbook(const std::string& path) {
  WorkbookDump dump;
  const std::string script_path = path + ".read.py";
  {
    std::ofstream script(script_path);
    script << kWorkbookScript;
  }
  std::FILE* pipe = ::popen(("python3 " + Quote(script_path) + " " + Quote(path) + " 2>&1").c_str(), "r");
  if (!pipe) {
    dump.error = "python3 cannot be run";
    return dump;
  }
  std::string output;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  const int status = ::pclose(pipe);
  std::remove(script_path.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields[0] == "A" && fields.size() == 2) dump.active_sheet = std::stoi(fields[1]);
    if (fields[0] == "S" && fields.size() == 3) dump.sheets.push_back({Unescape(fields[1]), {}, fields[2]});
    if (fields[0] == "C" && fields.size() == 3 && !dump.sheets.empty()) {
      dump.sheets.back().cells[fields[1]] = Unescape(fields[2]);
    }
  }
  return dump;
}

}  // namespace measurement::test

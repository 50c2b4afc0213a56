// The protocol export of one synthetic day (63 operative parameters polled every second for 24 hours,
// 5.4 million records) both ways, against references of our own in the same run:
// - the workbook against plain libxlsxwriter in constant-memory mode writing the same cells (with
//   the same formats, widths and zoom), the cells computed beforehand outside the time;
// - the HTML pages against a plain write of the same bytes into the same file system.
// Each figure is the best of several rounds, the reference and the export in turns. Prints the
// ratios, and the peak memory of each export in a process of its own (its peak resident set, and how
// far that lies above the set it started with).
//
// Usage: protocol_export_bench [rounds] [workbook|pages]   (default 3 rounds, both exports)

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "measurement/protocol_export.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_html.h"
#include "measurement/protocol_record.h"
#include "measurement/protocol_workbook.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "platform/sync.h"
#include "support/synthetic_day.h"

namespace {

using bench::Bytes;
using namespace measurement;

const std::string kDayName = "07-03-2008.log";
const std::string kDayTitle = "07-03-2008";

// The operative tree of the synthetic day: one polled column per recorded name and index.
class Columns {
public:
  Columns() : root_("oper", 0, 0, 0, 0) {
    root_.SetOwnsParameters(false);
    for (int p = 0; p < bench::kParameters; ++p) {
      model::Parameter& parameter = parameters_.emplace_back(bench::kParameterNames[p % bench::kNames]);
      parameter.SetType("STORED_DOT");
      parameter.m_bHasIndex = true;
      parameter.m_nLinearIndex = p / bench::kNames;
      parameter.SetDescription("Параметр " + std::to_string(p + 1));
      parameter.CreatePollTimer();
      root_.AddParameter(&parameter);
    }
    columns_ = CollectExportColumns(&root_, "");
  }
  const std::vector<const model::Parameter*>& list() const { return columns_; }

private:
  std::deque<model::Parameter> parameters_;
  model::DescBranch root_;
  std::vector<const model::Parameter*> columns_;
};

// The worker's own feedback, its reports going nowhere.
class NoFeedback : public WorkerFeedback {
public:
  NoFeedback() : WorkerFeedback(cancelled_, [](int) {}, [](int) {}) {}

private:
  std::atomic<bool> cancelled_{false};
};

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- the workbook ---------------------------------------------------------------------------------------
// The cells of the export, as the reference writes them: one row per second, the time first.
struct RefCell {
  double number = 0;
  std::uint32_t text_at = 0;
  std::uint16_t text_length = 0;
  std::uint8_t column = 0;
  std::uint8_t decimals = 0;
  bool is_text = true;
};
struct RefRow {
  std::int64_t time = 0;
  double time_of_day = 0;
  std::uint32_t first_cell = 0;
  std::uint32_t cell_count = 0;
};
struct RefSheet {
  std::vector<std::string> header;
  std::vector<RefRow> rows;
  std::vector<RefCell> cells;
  std::string texts;
};

void AddText(RefSheet& sheet, RefCell& cell, std::string_view text) {
  cell.is_text = true;
  cell.text_at = static_cast<std::uint32_t>(sheet.texts.size());
  cell.text_length = static_cast<std::uint16_t>(text.size());
  sheet.texts += text;
}

// The cell a record gives in its column, as the export writes it.
void PutCell(RefSheet& sheet, RefCell& cell, const ProtocolRecord& record, const ExportColumn& column) {
  const WorkbookCell typed = WorkbookCellOf(record, column);
  if (!typed.is_number) {
    AddText(sheet, cell, typed.text);
    return;
  }
  cell.is_text = false;
  cell.number = typed.number.value;
  cell.decimals = static_cast<std::uint8_t>(typed.number.decimals);
}

RefSheet ComputeCells(const Bytes& day, const std::vector<const model::Parameter*>& columns) {
  RefSheet sheet;
  sheet.header = WorkbookHeader(columns);
  const std::vector<ExportColumn> export_columns = ExportColumnsOf(columns);
  std::map<std::pair<std::string, int>, int> column_of;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    column_of[{columns[k]->Name(), static_cast<int>(columns[k]->m_nLinearIndex & 0xFF)}] = static_cast<int>(k);
  }
  std::vector<int> cell_of_column(columns.size(), -1);
  std::size_t at = 0;
  ProtocolRecord record;
  std::size_t consumed = 0;
  while (ParseProtocolRecord(std::span(day).subspan(at), record, consumed) == RecordParse::Ok) {
    at += consumed;
    if (sheet.rows.empty() || sheet.rows.back().time != record.time) {
      const std::tm local = LocalTimeOf(record.time);
      const double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
      sheet.rows.push_back({record.time, seconds / (24 * 3600), static_cast<std::uint32_t>(sheet.cells.size()), 0});
      std::fill(cell_of_column.begin(), cell_of_column.end(), -1);
    }
    const auto found = column_of.find({record.name_cp1251, record.index});
    if (found == column_of.end()) continue;
    const int k = found->second;
    if (cell_of_column[k] < 0) {
      cell_of_column[k] = static_cast<int>(sheet.cells.size());
      sheet.cells.push_back({});
      ++sheet.rows.back().cell_count;
    }
    RefCell& cell = sheet.cells[cell_of_column[k]];
    cell.column = static_cast<std::uint8_t>(k + 1);
    PutCell(sheet, cell, record, export_columns[k]);
  }
  return sheet;
}

// Plain libxlsxwriter: the workbook of the same cells with the same formats, widths and zoom.
bool WriteReferenceWorkbook(const std::string& path, const std::string& tmpdir, const RefSheet& sheet) {
  std::string dir = tmpdir;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = dir.data();
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (!book) return false;
  lxw_format* header_format = workbook_add_format(book);
  format_set_bold(header_format);
  format_set_bg_color(header_format, 0xFFFFAA);
  format_set_pattern(header_format, LXW_PATTERN_SOLID);
  format_set_border(header_format, LXW_BORDER_MEDIUM);
  format_set_align(header_format, LXW_ALIGN_CENTER);
  format_set_align(header_format, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(header_format);
  const auto column_format = [book](const char* number_format) {
    lxw_format* format = workbook_add_format(book);
    format_set_align(format, LXW_ALIGN_CENTER);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(format);
    if (number_format) format_set_num_format(format, number_format);
    return format;
  };
  lxw_format* cell_format = column_format(nullptr);
  lxw_format* time_format = column_format("hh:mm:ss");
  lxw_format* number_formats[4] = {column_format("0"), column_format("0.0"), column_format("0.00"),
                                   column_format("0.000")};

  lxw_worksheet* ws = workbook_add_worksheet(book, kDayTitle.c_str());
  const auto count = static_cast<lxw_col_t>(sheet.header.size());
  worksheet_set_row(ws, 0, LXW_DEF_ROW_HEIGHT, header_format);
  worksheet_set_column(ws, 0, count - 1, 20, cell_format);
  worksheet_set_column(ws, count, LXW_COL_MAX - 1, 20, nullptr);
  for (lxw_col_t col = 0; col < count; ++col) worksheet_write_string(ws, 0, col, sheet.header[col].c_str(), header_format);
  worksheet_set_zoom(ws, 75);

  std::string text;
  lxw_row_t row = 1;
  for (const RefRow& r : sheet.rows) {
    worksheet_write_number(ws, row, 0, r.time_of_day, time_format);
    for (std::uint32_t i = 0; i < r.cell_count; ++i) {
      const RefCell& cell = sheet.cells[r.first_cell + i];
      if (cell.is_text) {
        text.assign(sheet.texts, cell.text_at, cell.text_length);
        worksheet_write_string(ws, row, cell.column, text.c_str(), cell_format);
      } else {
        worksheet_write_number(ws, row, cell.column, cell.number, number_formats[std::min<int>(cell.decimals, 3)]);
      }
    }
    ++row;
  }
  worksheet_activate(ws);
  return workbook_close(book) == LXW_NO_ERROR;
}

// The export as its worker runs it, by file: the day's workbook or pages in the temporary folder.
bool Export(ExportOutput output, const std::string& base, const std::vector<const model::Parameter*>& columns) {
  ExportJob job;
  job.request.output = output;
  job.request.source = ExportSource::ByFile;
  job.request.file_name = kDayName;
  job.base_folder = base;
  job.columns = columns;
  const platform::Event cancel(platform::Event::Reset::Manual);
  NoFeedback feedback;
  return RunExportJob(job, feedback, cancel).completed;
}

bool ExportWorkbook(const std::string& base, const std::vector<const model::Parameter*>& columns) {
  return Export(ExportOutput::Workbook, base, columns);
}

// The size and CRC-32 of a member of a zip file, from its central directory: equal for two
// workbooks, the member's bytes are the same.
struct ZipMember {
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
  bool found = false;
  bool operator==(const ZipMember&) const = default;
};
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
ZipMember FindZipMember(const std::string& path, const std::string& name) {
  const Bytes zip = ReadFile(path);
  ZipMember member;
  if (zip.size() < 22) return member;
  std::size_t end = zip.size() - 22;
  while (end > 0 && U32(zip, end) != 0x06054b50) --end;
  std::size_t at = U32(zip, end + 16);
  for (int n = U16(zip, end + 10); n > 0 && at + 46 <= zip.size() && U32(zip, at) == 0x02014b50; --n) {
    const std::size_t name_length = U16(zip, at + 28);
    if (std::string(reinterpret_cast<const char*>(zip.data()) + at + 46, name_length) == name) {
      return {U32(zip, at + 16), U32(zip, at + 24), true};
    }
    at += 46 + name_length + U16(zip, at + 30) + U16(zip, at + 32);
  }
  return member;
}

// --- the pages ----------------------------------------------------------------------------------------------
bool ExportPages(const std::string& base, const std::vector<const model::Parameter*>& columns) {
  return Export(ExportOutput::Browser, base, columns);
}

struct Page {
  std::string name;
  Bytes bytes;
};

std::vector<Page> LoadPages(const std::string& folder) {
  std::vector<Page> pages;
  for (const std::string& name : FolderFilesEndingWith(folder, ".html")) pages.push_back({name, ReadFile(folder + name)});
  return pages;
}

// The plain write: each page's bytes written at once into a new file.
bool WritePages(const std::string& folder, const std::vector<Page>& pages) {
  bool ok = true;
  for (const Page& page : pages) {
    std::FILE* f = std::fopen((folder + page.name).c_str(), "wb");
    if (!f) return false;
    ok = std::fwrite(page.bytes.data(), 1, page.bytes.size(), f) == page.bytes.size() && ok;
    ok = std::fclose(f) == 0 && ok;
  }
  return ok;
}

std::size_t TotalSize(const std::vector<Page>& pages) {
  std::size_t total = 0;
  for (const Page& page : pages) total += page.bytes.size();
  return total;
}

double Megabytes(long long bytes) { return static_cast<double>(bytes) / 1e6; }

std::size_t RecordCount(const Bytes& day) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (const auto size = ProtocolRecordSize(std::span(day).subspan(at))) {
    at += *size;
    ++count;
  }
  return count;
}

// The peak memory of one export, measured in a process of its own that does nothing else: this one,
// started again with "--peak-of workbook|pages <base folder>". -1 when it cannot be told.
bench::Peak PeakOfExport(const char* kind, const std::string& base) {
  bench::Peak peak;
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return peak;
  const std::string command = "'" + std::string(self) + "' --peak-of " + std::string(kind) + " '" + base + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return peak;
  if (std::fscanf(pipe, "%lld %lld", &peak.resident, &peak.growth) != 2) peak = {};
  if (::pclose(pipe) != 0) peak = {};
  return peak;
}

int ReportPeakOf(const std::string& kind, const std::string& base) {
  const Columns columns;
  bool ok = false;
  const bench::Peak peak = bench::PeakOf([&] {
    ok = kind == "workbook" ? ExportWorkbook(base, columns.list()) : ExportPages(base, columns.list());
  });
  std::printf("%lld %lld\n", peak.resident, peak.growth);
  return ok ? 0 : 1;
}

// The workbook against plain libxlsxwriter writing the same cells; false when the two differ.
bool BenchWorkbook(int rounds, const std::string& base, const Bytes& day, const Columns& columns) {
  bool ok = true;
  const std::string temp = TempFolder(base);
  const std::string reference = base + "reference/";
  const RefSheet cells = ComputeCells(day, columns.list());
  const std::string ours_book = temp + kDayTitle + ".xlsx";
  const std::string reference_book = reference + "reference.xlsx";
  const bench::Pair book = bench::BestInTurns(
      rounds, [&] { ok = WriteReferenceWorkbook(reference_book, reference, cells) && ok; },
      [&] { ok = ExportWorkbook(base, columns.list()) && ok; }, [&] { std::remove(ours_book.c_str()); },
      bench::FlushFileSystems);
  const ZipMember ours_sheet = FindZipMember(ours_book, "xl/worksheets/sheet1.xml");
  const ZipMember reference_sheet = FindZipMember(reference_book, "xl/worksheets/sheet1.xml");
  const bool same_cells = ours_sheet.found && ours_sheet == reference_sheet;
  ok = ok && same_cells;
  const bench::Peak book_memory = PeakOfExport("workbook", base);
  ok = ok && book_memory.resident >= 0;
  std::printf("workbook: %zu rows, worksheet of %.1f MB, %s the reference's\n", cells.rows.size(),
              Megabytes(ours_sheet.size), same_cells ? "the same as" : "NOT the same as");
  std::printf("  libxlsxwriter alone : %7.2f s\n", book.baseline);
  std::printf("  export              : %7.2f s   ratio %.3f   peak memory %.1f MB (+%.1f MB)\n", book.ours,
              book.ours / book.baseline, Megabytes(book_memory.resident), Megabytes(book_memory.growth));
  return ok;
}

// The pages against a plain write of the same bytes.
bool BenchPages(int rounds, const std::string& base, const Columns& columns) {
  bool ok = true;
  const std::string temp = TempFolder(base);
  const std::string reference = base + "reference/";
  // A first export gives the bytes that the plain write writes.
  ok = ExportPages(base, columns.list()) && ok;
  const std::vector<Page> pages = LoadPages(temp);
  const auto remove_pages = [&](const std::string& folder) {
    for (const Page& page : pages) std::remove((folder + page.name).c_str());
  };
  // The plain write takes a fraction of a second and varies with what the disk does meanwhile: it
  // gets several tries per round, the best counts.
  bench::Pair html;
  for (int round = 0; round < rounds; ++round) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      remove_pages(reference);
      bench::FlushFileSystems();
      html.baseline = std::min(html.baseline, bench::Seconds([&] { ok = WritePages(reference, pages) && ok; }));
    }
    DeleteExportPages(base);
    bench::FlushFileSystems();
    html.ours = std::min(html.ours, bench::Seconds([&] { ok = ExportPages(base, columns.list()) && ok; }));
  }
  ok = ok && LoadPages(temp).size() == pages.size();
  const bench::Peak html_memory = PeakOfExport("pages", base);
  ok = ok && html_memory.resident >= 0;
  std::printf("pages: %zu, %.1f MB\n", pages.size(), Megabytes(static_cast<long long>(TotalSize(pages))));
  std::printf("  plain write         : %7.2f s\n", html.baseline);
  std::printf("  export              : %7.2f s   ratio %.3f   peak memory %.1f MB (+%.1f MB)\n", html.ours,
              html.ours / html.baseline, Megabytes(html_memory.resident), Megabytes(html_memory.growth));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak-of") return ReportPeakOf(argv[2], argv[3]);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string only = argc > 2 ? argv[2] : "";
  if (!only.empty() && only != "workbook" && only != "pages") {
    std::fprintf(stderr, "usage: %s [rounds] [workbook|pages]\n", argv[0]);
    return 2;
  }
  const std::string base = bench::MakeScratchFolder("gvz-export-bench");
  CreateProtocolFolders(base);
  const std::string reference = base + "reference/";
  MakeFolders(reference, nullptr);

  const Bytes day = bench::SyntheticDay(bench::SyntheticDayStart());
  bench::WriteFile(ProtocolFolder(base) + kDayName, day);
  const Columns columns;
  bool ok = true;
  std::printf("synthetic day: %d parameters x %d s = %zu records, %.1f MB\n", bench::kParameters, bench::kSeconds,
              RecordCount(day), Megabytes(static_cast<long long>(day.size())));

  if (only.empty() || only == "workbook") ok = BenchWorkbook(rounds, base, day, columns) && ok;
  if (only.empty() || only == "pages") ok = BenchPages(rounds, base, columns) && ok;
  std::printf("%s\n", ok ? "ok" : "FAILED");
  bench::RemoveTree(base);
  return ok ? 0 : 1;
}

#include "measurement/protocol_export.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_archiving.h"
#include "measurement/protocol_export_texts.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_html.h"
#include "measurement/protocol_names.h"
#include "measurement/protocol_parameter.h"
#include "measurement/protocol_values.h"
#include "measurement/protocol_workbook.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace measurement {
namespace {

namespace tx = export_texts;
using platform::text::EqualsNoCase;

constexpr std::array<ExportFilterEntry, 6> kFilters{{
    {tx::kFilterAllText, {}},
    {tx::kFilterReadText, tx::kFilterReadName},
    {tx::kFilterCalText, tx::kFilterCalName},
    {tx::kFilterSetPointText, tx::kFilterSetPointName},
    {tx::kFilterOutText, tx::kFilterOutName},
    {tx::kFilterOeText, tx::kFilterOeName},
}};

std::chrono::sys_days DaysOf(const CalendarDate& date) {
  using namespace std::chrono;
  year_month_day ymd{year{date.year}, month{static_cast<unsigned>(date.month)},
                     day{static_cast<unsigned>(date.day)}};
  // A day beyond the month's end counts as its last day.
  if (!ymd.ok() && ymd.year().ok() && ymd.month().ok()) ymd = ymd.year() / ymd.month() / last;
  return sys_days{ymd};
}

CalendarDate DateOf(std::chrono::sys_days days) {
  const std::chrono::year_month_day ymd{days};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithNoCase(std::string_view name, std::string_view ending) {
  return name.size() > ending.size() && EqualsNoCase(name.substr(name.size() - ending.size()), ending);
}

void ShowWarning(std::string_view text, std::string_view caption) {
  platform::ShowPrompt({std::string(caption), std::string(text), platform::PromptIcon::Warning,
                        platform::PromptButtons::Ok});
}

// The six low bits of an integer value text as binary digits, most significant first.
std::optional<std::string> SixBits(const std::string& value_text) {
  const auto value = platform::text::ScanDecimal(value_text);
  if (!value) return std::nullopt;
  std::string bits;
  for (int bit = 5; bit >= 0; --bit) bits += ((*value >> bit) & 1) ? '1' : '0';
  return bits;
}

// Holds the poll lock for the export. The wait has no time limit but ends when the export is
// cancelled, so that Cancel is never stuck behind another holder.
class PollLockHold {
public:
  PollLockHold(std::binary_semaphore* lock, const platform::Event& cancel) : lock_(lock) {
    if (!lock_) {
      held_ = true;
      return;
    }
    while (!cancel.IsSet()) {
      if (lock_->try_acquire_for(std::chrono::milliseconds(50))) {
        held_ = owned_ = true;
        return;
      }
    }
  }
  ~PollLockHold() {
    if (owned_) lock_->release();
  }
  PollLockHold(const PollLockHold&) = delete;
  PollLockHold& operator=(const PollLockHold&) = delete;
  explicit operator bool() const { return held_; }

private:
  std::binary_semaphore* lock_;
  bool held_ = false;
  bool owned_ = false;
};

std::vector<std::string> JobDayFiles(const ExportRequest& request) {
  if (request.source == ExportSource::ByFile) return {request.file_name};
  return PeriodDayFiles(request.first, request.last);
}

ExportOutcome RunWorkbookJob(const ExportJob& job, ExportFeedback& feedback, const platform::Event& cancel) {
  const std::vector<std::string> days = JobDayFiles(job.request);
  const std::string file_name = WorkbookFileNameOf(days);
  ProtocolWorkbook book(TempFolder(job.base_folder), file_name);
  if (!book.Start()) {
    // What stopped the workbook (a folder that cannot be made, a name) is what the user can mend.
    std::string text(tx::kNoWorkbookText);
    if (!book.error().empty()) text += "\n" + book.error();
    ShowWarning(text, tx::kNoWorkbookCaption);
    return {};
  }
  PollLockHold lock(job.poll_lock, cancel);
  if (!lock) return {};
  if (!book.ExportDays(job.base_folder, days, job.columns, feedback)) return {};
  if (book.used_sheets() == 0) {
    // None of the days has a file: an empty workbook would look like a result.
    book.Discard();
    ShowWarning(book.day_error().empty() ? std::string(kFileOpenErrorText) : book.day_error(), tx::kExportErrorCaption);
    return {};
  }
  if (!book.Finish(&feedback)) {
    if (book.cancelled()) return {};
    ShowWarning(platform::text::Format(tx::kWorkbookWriteFailedFormat, book.path().c_str(), book.error().c_str()),
                tx::kNoWorkbookCaption);
    return {};
  }
  // Only now that the new workbook is in place: an export that is cancelled or fails keeps the
  // earlier results.
  DeleteExportWorkbooks(job.base_folder, file_name);
  if (!book.unread_days().empty()) {
    // The workbook is shown, but not as if it held every day of the period.
    std::string text = std::string(kFileOpenErrorText) + std::string(tx::kDaysLeftOutText);
    for (const std::string& day : book.unread_days()) text += "\n" + day;
    ShowWarning(text, tx::kExportErrorCaption);
  }
  if (!book.read_failures().empty()) {
    // Nor as if it held the whole of a day that could not be read to its end.
    std::string text;
    for (const std::string& failure : book.read_failures()) text += (text.empty() ? "" : "\n") + failure;
    ShowWarning(text, tx::kExportErrorCaption);
  }
  return {true, book.path()};
}

ExportOutcome RunHtmlJob(const ExportJob& job, ExportFeedback& feedback, const platform::Event& cancel) {
  DeleteExportPages(job.base_folder);
  // The browser shows one day: by period only the first date counts.
  const std::string name =
      job.request.source == ExportSource::ByPeriod ? DayFileNameOf(job.request.first) : job.request.file_name;
  ExportDay day(job.base_folder, name);
  if (!day.IsOpen()) {
    ShowWarning(day.error_text(), tx::kExportErrorCaption);
    return {};
  }
  PollLockHold lock(job.poll_lock, cancel);
  if (!lock) return {};
  const std::string temp = TempFolder(job.base_folder);
  // The folder was made when the document started and may have been removed since.
  MakeFolders(temp);
  const int result = ExportDayToHtml(temp, day.title(), day.file(), job.columns, job.filtered, feedback);
  day.Release();
  if (result != 0) return {};
  return {true, temp + HtmlPageFileName(day.title(), 0)};
}

}  // namespace

// --- filter -------------------------------------------------------------------------------------------
std::span<const ExportFilterEntry> ExportFilterEntries() { return kFilters; }

std::string FilterNameAt(int position) {
  if (position < 0 || position >= static_cast<int>(kFilters.size())) return {};
  return std::string(kFilters[static_cast<std::size_t>(position)].name);
}

// --- days ----------------------------------------------------------------------------------------------
CalendarDate AddDays(const CalendarDate& date, int days) { return DateOf(DaysOf(date) + std::chrono::days{days}); }

int DaysInPeriod(const CalendarDate& first, const CalendarDate& last) {
  const auto count = (DaysOf(last) - DaysOf(first)).count() + 1;
  if (count < 1) return 1;
  return count > kMaxPeriodDays ? kMaxPeriodDays : static_cast<int>(count);
}

std::string DayFileNameOf(const CalendarDate& date) {
  const CalendarDate normal = DateOf(DaysOf(date));
  std::tm tm{};
  tm.tm_year = normal.year - 1900;
  tm.tm_mon = normal.month - 1;
  tm.tm_mday = normal.day;
  return DayFileName(tm);
}

std::vector<std::string> PeriodDayFiles(const CalendarDate& first, const CalendarDate& last) {
  std::vector<std::string> names;
  const int count = DaysInPeriod(first, last);
  for (int i = 0; i < count; ++i) names.push_back(DayFileNameOf(AddDays(first, i)));
  return names;
}

std::vector<std::string> FolderFilesEndingWith(const std::string& folder, std::string_view extension) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (EndsWithNoCase(name, extension) && IsRegularFile(folder + name)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ListRecordedDays(const std::string& base_folder) {
  const std::string protocol = ProtocolFolder(base_folder);
  std::vector<std::string> days;
  for (const std::string& archive_name : FolderFilesEndingWith(protocol, ".var")) {
    ProtocolArchive archive(protocol + archive_name, false);
    archive.ListStreams(days);
  }
  for (std::string& loose : FolderFilesEndingWith(protocol, ".log")) days.push_back(std::move(loose));
  std::erase_if(days, [](const std::string& name) { return CheckDayFileName(name) != NameProblem::None; });
  std::stable_sort(days.begin(), days.end(), [](const std::string& a, const std::string& b) {
    const int c = platform::text::CompareNoCase(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  // A day recorded again after it was archived is in its archive and loose at once: it is one day.
  days.erase(std::unique(days.begin(), days.end(),
                         [](const std::string& a, const std::string& b) { return SameDayFileName(a, b); }),
             days.end());
  return days;
}

namespace {

int DeleteTempFilesEndingWith(const std::string& base_folder, std::string_view extension, std::string_view keep) {
  const std::string temp = TempFolder(base_folder);
  int count = 0;
  for (const std::string& name : FolderFilesEndingWith(temp, extension)) {
    if (name == keep) continue;
    if (::unlink((temp + name).c_str()) == 0) ++count;
  }
  return count;
}

}  // namespace

int DeleteExportPages(const std::string& base_folder) { return DeleteTempFilesEndingWith(base_folder, ".html", {}); }

int DeleteExportWorkbooks(const std::string& base_folder, std::string_view keep) {
  return DeleteTempFilesEndingWith(base_folder, ".xlsx", keep);
}

std::string WorkbookFileNameOf(std::span<const std::string> day_files) {
  if (day_files.empty() || CheckDayFileName(day_files.front()) != NameProblem::None) return "protocol.xlsx";
  std::string name = DayTitle(day_files.front());
  if (day_files.size() > 1 && CheckDayFileName(day_files.back()) == NameProblem::None) {
    name += "_" + DayTitle(day_files.back());
  }
  return name + ".xlsx";
}

// --- the day lookup ------------------------------------------------------------------------------------
ExportDay::ExportDay(const std::string& base_folder, std::string_view day_file_name)
    : title_(DayTitle(day_file_name)) {
  // A name that is no day file of this program could name a place outside the protocol and temporary
  // folders (an archive may carry any stream name): no such day exists.
  if (CheckDayFileName(day_file_name) != NameProblem::None) {
    error_text_ = std::string(kFileNotFoundText);
    return;
  }
  const std::string name(day_file_name);
  const std::string protocol = ProtocolFolder(base_folder);
  const std::string temp = TempFolder(base_folder);
  std::string path = protocol + name;
  // A month archive that is there but cannot be opened, or holds the day but cannot give it back:
  // the day may have records, so it is not "not found".
  bool archive_failed = false;
  {
    const std::string archive_path = protocol + ArchiveFileName(name);
    ProtocolArchive archive(archive_path, false);
    if (archive.HasStorage()) {
      if (archive.OpenStream(name)) {
        if (archive.ExtractFile(name, temp)) {
          path = temp + name;
          extracted_ = true;
          // Recorded again after it was archived (the clock went back to it): the loose file holds
          // the rest of the day, which the next archiving joins to the stream.
          std::string error;
          if (IsRegularFile(protocol + name) && !JoinDayParts(path, protocol + name, error)) {
            std::fprintf(stderr, "protocol export: %s\n", error.c_str());
            ::unlink(path.c_str());
            extracted_ = false;
            error_text_ = std::string(kFileOpenErrorText);
            return;
          }
        } else {
          archive_failed = true;
        }
      }
    } else {
      struct stat st{};
      archive_failed = ::stat(archive_path.c_str(), &st) == 0;
    }
    if (archive_failed) std::fprintf(stderr, "protocol export: %s\n", archive.error().c_str());
  }
  file_ = std::make_unique<ProtocolFile>(path, ProtocolOpen::Read, &error_text_, true);
  if (file_->IsOpen()) return;
  if (archive_failed) error_text_ = std::string(kFileOpenErrorText);
  Release();
}

ExportDay::~ExportDay() { Release(); }

void ExportDay::Release() {
  if (!file_) return;
  file_->Close();
  if (extracted_) file_->Remove();
  extracted_ = false;
  file_.reset();
}

// --- columns -------------------------------------------------------------------------------------------
std::vector<const model::Parameter*> CollectExportColumns(const model::DescBranch* tree, std::string_view filter) {
  std::vector<const model::Parameter*> columns;
  if (!tree) return columns;
  std::vector<model::Parameter*> polled;
  tree->CollectPolledParameters(polled);
  for (const model::Parameter* parameter : polled) {
    if (filter.empty() || EqualsNoCase(parameter->Name(), filter)) columns.push_back(parameter);
  }
  return columns;
}

std::vector<ExportColumn> ExportColumnsOf(std::span<const model::Parameter* const> parameters) {
  std::vector<ExportColumn> columns;
  columns.reserve(parameters.size());
  for (const model::Parameter* parameter : parameters) {
    ColumnForm form = ColumnForm::Plain;
    if (EqualsNoCase(parameter->Name(), tx::kCounterName)) form = ColumnForm::Counter;
    if (EqualsNoCase(parameter->Name(), tx::kClockName)) form = ColumnForm::Clock;
    std::string record_name = RecordName(parameter->Name()).value_or(std::string());
    if (record_name.find('\0') != std::string::npos) record_name.clear();
    columns.push_back({parameter, std::move(record_name), form});
  }
  return columns;
}

namespace {

// A record name as a number for the column map: its bytes (at most eight), Latin letters folded to
// lower case the way names compare. A record's name never holds a zero byte (it ends at the first),
// so a column whose name does would match nothing; ExportColumnsOf leaves such names out.
std::optional<std::uint64_t> FoldedName(std::string_view name) {
  if (name.empty() || name.size() > kProtocolNameSize) return std::nullopt;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < name.size(); ++i) bytes |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return column_names::FoldLatin(bytes);
}

}  // namespace

ExportColumnMap::ExportColumnMap(std::span<const ExportColumn> columns) {
  struct Entry {
    std::uint64_t name;
    std::uint8_t index;
    std::uint32_t column;
  };
  std::vector<Entry> entries;
  for (std::uint32_t k = 0; k < columns.size(); ++k) {
    if (const auto name = FoldedName(columns[k].record_name)) {
      entries.push_back({*name, static_cast<std::uint8_t>(columns[k].parameter->m_nLinearIndex & 0xFF), k});
    }
  }
  // Stable: the columns of one name and index stay in column order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.name != b.name ? a.name < b.name : a.index < b.index;
  });
  std::vector<std::uint64_t> names;
  for (const Entry& entry : entries) {
    if (names.empty() || names.back() != entry.name) {
      names.push_back(entry.name);
      names_.emplace_back().starts.assign(257, 0);
    }
    Named& named = names_.back();
    named.columns.push_back(entry.column);
    ++named.starts[entry.index + 1u];
  }
  for (Named& named : names_) {
    for (std::size_t i = 1; i < named.starts.size(); ++i) named.starts[i] += named.starts[i - 1];
  }
  // At most half the slots in use, so that a look-up ends soon at a free one.
  unsigned bits = 3;
  while ((std::size_t{1} << bits) < 2 * names.size()) ++bits;
  shift_ = 64 - bits;
  keys_.assign(std::size_t{1} << bits, 0);
  named_.assign(keys_.size(), 0);
  const std::size_t mask = keys_.size() - 1;
  for (std::uint32_t n = 0; n < names.size(); ++n) {
    std::size_t slot = static_cast<std::size_t>((names[n] * column_names::kHash) >> shift_);
    while (keys_[slot] != 0) slot = (slot + 1) & mask;
    keys_[slot] = names[n];
    named_[slot] = n;
  }
}

ExportColumnMap::Match ExportColumnMap::Find(const ProtocolRecord& record) const {
  const auto name = FoldedName(record.name_cp1251);
  if (!name) return {};
  return Find(*name, record.index);
}

const RecordClock::Reading& RecordClock::At(std::int64_t time) {
  if (valid_ && reading_.time == time) return reading_;
  const std::tm local = LocalTimeOf(time);
  reading_.time = time;
  reading_.hour = local.tm_hour;
  reading_.seconds_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  reading_.text = FormatRecordClock(time);
  valid_ = true;
  return reading_;
}

ExportCell ExportCellText(const ProtocolRecord& record, const ExportColumn& column, CellForm form) {
  ExportCell cell;
  cell.failed = record.error;
  cell.text = RecordText(record, *column.parameter).value_or(std::string());
  if (record.error) return cell;
  if (column.form == ColumnForm::Counter) {
    if (const auto bits = SixBits(cell.text)) cell.text = "'" + *bits + (form == CellForm::Html ? "'" : "");
  } else if (form == CellForm::Workbook && column.form == ColumnForm::Clock) {
    cell.text = "'" + cell.text;
  }
  return cell;
}

WorkerFeedback::WorkerFeedback(const std::atomic<bool>& cancelled, std::function<void(int)> file,
                               std::function<void(int)> day)
    : cancelled_(cancelled), file_(std::move(file)), day_(std::move(day)) {}

bool WorkerFeedback::Cancelled() { return cancelled_.load(std::memory_order_relaxed); }

void WorkerFeedback::FileProgress(int percent) {
  if (percent != last_file_ && file_) file_(last_file_ = percent);
}

void WorkerFeedback::DayProgress(int percent) {
  if (percent != last_day_ && day_) day_(last_day_ = percent);
}

int PercentOf(std::int64_t position, std::int64_t length) {
  if (length <= 0 || position <= 0) return 0;
  if (position >= length) return 100;
  return static_cast<int>(position * 100 / length);
}

// --- free space ---------------------------------------------------------------------------------------
bool EnoughFreeSpace(std::uint64_t free_bytes) { return free_bytes >= kMinFreeBytes; }

std::optional<std::uint64_t> FreeBytesAt(const std::string& folder) {
  struct statvfs st{};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

// --- the export ----------------------------------------------------------------------------------------
ExportOutcome RunExportJob(const ExportJob& job, ExportFeedback& feedback, const platform::Event& cancel) {
  if (job.request.output == ExportOutput::Workbook) return RunWorkbookJob(job, feedback, cancel);
  return RunHtmlJob(job, feedback, cancel);
}

struct ExportRun::Link {
  ExportRun* run = nullptr;  // null once the run is gone: its queued reports do nothing
};

ExportRun::ExportRun(platform::UiBridge& bridge, ExportObserver& observer)
    : bridge_(bridge), observer_(observer), link_(std::make_shared<Link>()) {
  link_->run = this;
}

ExportRun::~ExportRun() {
  link_->run = nullptr;
  if (worker_.joinable()) {
    Cancel();
    // The worker may be waiting for an answer of the UI thread (a message box): keep serving it.
    bridge_.WaitWhileDraining([this] { return worker_done_.load(); });
    worker_.join();
  }
  RestoreRecording();
}

bool ExportRun::Start(ExportDocument& document, const ExportRequest& request) {
  if (running_) return false;
  if (worker_.joinable()) worker_.join();
  ExportJob job;
  job.request = request;
  job.base_folder = document.ProgramFolder();
  const std::string filter = FilterNameAt(request.filter_position);
  job.filtered = !filter.empty();
  job.columns = CollectExportColumns(document.OperativeTree(), filter);
  job.poll_lock = document.PollLock();

  // No record may be appended to a day file while the export reads it.
  document_ = &document;
  recording_before_ = document.ProtocolRecording();
  document.SetProtocolRecording(false);
  recording_paused_ = true;

  cancel_.ResetEvent();
  cancelled_ = false;
  worker_done_ = false;
  running_ = true;
  try {
    worker_ = std::thread(&ExportRun::Work, this, std::move(job));
  } catch (const std::exception&) {
    running_ = false;
    worker_done_ = true;
    RestoreRecording();
    return false;
  }
  return true;
}

void ExportRun::Cancel() {
  cancelled_ = true;
  cancel_.Set();
}

void ExportRun::Work(ExportJob job) {
  const std::shared_ptr<Link> link = link_;
  WorkerFeedback feedback(
      cancelled_,
      [this, link](int percent) {
        bridge_.Post([link, percent] {
          if (link->run) link->run->observer_.OnFileProgress(percent);
        });
      },
      [this, link](int percent) {
        bridge_.Post([link, percent] {
          if (link->run) link->run->observer_.OnDayProgress(percent);
        });
      });
  ExportOutcome outcome;
  try {
    outcome = RunExportJob(job, feedback, cancel_);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "protocol export: %s\n", error.what());
    outcome = {};
  }
  if (!outcome.open_path.empty()) {
    bridge_.Post([link, path = outcome.open_path] {
      if (link->run) link->run->observer_.OnOpenResult(path);
    });
  }
  bridge_.Post([link, outcome] {
    if (link->run) link->run->Finish(outcome);
  });
  worker_done_ = true;
}

void ExportRun::Finish(const ExportOutcome& outcome) {
  if (worker_.joinable()) worker_.join();
  running_ = false;
  RestoreRecording();
  observer_.OnExportFinished(outcome);
}

void ExportRun::RestoreRecording() {
  if (!recording_paused_) return;
  recording_paused_ = false;
  if (document_) document_->SetProtocolRecording(recording_before_);
}

}  // namespace measurement

#pragma once
// The export of the measurement protocol without any user interface: what the user chose (output,
// source, period, group filter), the days a period covers, the day lookup (a month archive first, the
// loose day file otherwise), the columns of an export, the worker body and the run that owns the
// worker thread, pauses protocol recording for it and reports progress to the UI thread through the
// bridge. The Qt dialog (measurement/qt/export_dialog.h) is a thin shell over ExportRun.

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "measurement/protocol_file.h"
#include "measurement/protocol_record.h"
#include "platform/sync.h"

namespace model {
class DescBranch;
class Parameter;
}  // namespace model

namespace platform {
class UiBridge;
}  // namespace platform

namespace measurement {

enum class ExportOutput { Browser = 0, Workbook = 1 };
enum class ExportSource { ByPeriod = 0, ByFile = 1 };

struct CalendarDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  auto operator<=>(const CalendarDate&) const = default;
};

// --- group filter ------------------------------------------------------------------------------------
struct ExportFilterEntry {
  std::string_view text;  // the list entry
  std::string_view name;  // the parameter name it selects; empty: every column
};
std::span<const ExportFilterEntry> ExportFilterEntries();
// The name of the filter at a list position; empty (no filter) for position 0, no selection (-1) and
// anything out of range.
std::string FilterNameAt(int position);

// --- days ---------------------------------------------------------------------------------------------
// A period spans at most this many calendar days (the last-date picker allows first + 50).
inline constexpr int kMaxPeriodDays = 51;
CalendarDate AddDays(const CalendarDate& date, int days);
// Calendar days from first to last, both included; a last date before the first gives the first day
// only, a longer period is cut at kMaxPeriodDays.
int DaysInPeriod(const CalendarDate& first, const CalendarDate& last);
// "%d-%m-%Y" + ".log".
std::string DayFileNameOf(const CalendarDate& date);
// The day-file names of the period, in date order (also across the end of a year).
std::vector<std::string> PeriodDayFiles(const CalendarDate& first, const CalendarDate& last);

// Every recorded day the export can offer: the streams of every month archive of the protocol folder
// and every loose day file, sorted as text without regard to case. Names that cannot be a day file
// of this program (a path separator, too long, ...) are left out, since exporting them would write
// outside the temporary folder.
std::vector<std::string> ListRecordedDays(const std::string& base_folder);

// Names of the regular files of `folder` whose name ends in `extension` (without regard to case).
std::vector<std::string> FolderFilesEndingWith(const std::string& folder, std::string_view extension);

// Deletes every "*.html" of the temporary folder; failures are ignored. Returns how many went.
int DeleteExportPages(const std::string& base_folder);
// Deletes the finished workbooks ("*.xlsx") of earlier exports from the temporary folder, so that
// they do not pile up, except `keep` (the one just written); a workbook still being written has
// another name until it is complete and stays. Failures are ignored. Returns how many went.
int DeleteExportWorkbooks(const std::string& base_folder, std::string_view keep = {});

// --- the day lookup -------------------------------------------------------------------------------------
// Opens a day for an export: the stream of that name in its month archive, extracted into the
// temporary folder, or else the loose day file in the protocol folder. The extracted copy is removed
// when the lookup goes away. A day whose month archive is there but cannot be opened, or cannot give
// the day back, and that has no loose file, did not open with kFileOpenErrorText: it may have records.
class ExportDay {
public:
  ExportDay(const std::string& base_folder, std::string_view day_file_name);
  ~ExportDay();
  ExportDay(const ExportDay&) = delete;
  ExportDay& operator=(const ExportDay&) = delete;

  bool IsOpen() const { return file_ && file_->IsOpen(); }
  ProtocolFile& file() { return *file_; }
  // kFileNotFoundText or kFileOpenErrorText when the day did not open.
  const std::string& error_text() const { return error_text_; }
  bool extracted() const { return extracted_; }
  const std::string& title() const { return title_; }
  // Closes the day and removes the extracted copy.
  void Release();

private:
  std::unique_ptr<ProtocolFile> file_;
  std::string error_text_;
  std::string title_;
  bool extracted_ = false;
};

// --- columns and cell texts ------------------------------------------------------------------------
// The parameters of the operative tree that own a poll timer, in tree order; with a filter only those
// whose name equals it without regard to case. A null tree gives no columns.
std::vector<const model::Parameter*> CollectExportColumns(const model::DescBranch* tree, std::string_view filter);

// Parameters whose value texts the exports show in a form of their own: "r.Cn" as six binary digits,
// "rtC" marked as text in the workbook.
enum class ColumnForm { Plain, Counter, Clock };

// A column as the exports match records against it: the parameter, its name in the record's form
// (Windows-1251) and its form, found once per export.
struct ExportColumn {
  const model::Parameter* parameter = nullptr;
  std::string record_name;  // empty when the name cannot be recorded: no record belongs here
  ColumnForm form = ColumnForm::Plain;
};
std::vector<ExportColumn> ExportColumnsOf(std::span<const model::Parameter* const> parameters);

// The columns of an export by record name and index, built once at the start of an export, so that a
// record finds its columns in one look-up instead of comparing its name with every column.
class ExportColumnMap {
public:
  explicit ExportColumnMap(std::span<const ExportColumn> columns);

  struct Match {
    bool named = false;                      // some column has the record's name
    std::span<const std::uint32_t> columns;  // the columns with its name and index, in column order
  };
  Match Find(const ProtocolRecord& record) const;
  // The same for a record read in place: its name field (kProtocolNameSize bytes) and index.
  Match Find(const std::uint8_t* name_field, std::uint8_t index) const;

private:
  Match Find(std::uint64_t folded_name, std::uint8_t index) const;

  // The columns of one name, grouped by the low byte of their index.
  struct Named {
    std::vector<std::uint32_t> columns;          // by index, then in column order
    std::vector<std::uint32_t> starts;           // 257 entries: index i owns columns[starts[i], starts[i + 1])
  };
  std::vector<Named> names_;
  // An open-addressing table of the folded names (0: a free slot; no name folds to 0) and the entry
  // of names_ each one has: one multiplication finds a record's name.
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> named_;
  unsigned shift_ = 64;
};

namespace column_names {

inline constexpr std::uint64_t kHigh = 0x8080808080808080ull;
inline constexpr std::uint64_t kHash = 0x9E3779B97F4A7C15ull;

// A record name's bytes (at most eight, as one number) with Latin letters folded to lower case the way
// names compare: all eight bytes at once, a byte from 'A' to 'Z' (high bit clear) gets 0x20 added.
inline std::uint64_t FoldLatin(std::uint64_t bytes) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t low = bytes & kLow7;
  const std::uint64_t from_a = low + 0x3F3F3F3F3F3F3F3Full;  // high bit set from 'A' (0x41) on
  const std::uint64_t after_z = low + 0x2525252525252525ull;  // high bit set after 'Z' (0x5A)
  const std::uint64_t upper = from_a & ~after_z & ~bytes & kHigh;
  return bytes | (upper >> 2);
}

// The name field of a record folded the same way: its bytes up to the first zero one. An empty name
// gives 0, which no column has.
inline std::uint64_t FoldedField(const std::uint8_t* field) {
  std::uint64_t bytes = LittleEndian64(field);
  // The lowest marked byte is the first zero byte (marks above it may be false).
  const std::uint64_t zero = (bytes - 0x0101010101010101ull) & ~bytes & kHigh;
  if (zero != 0) bytes &= ((zero & (~zero + 1)) >> 7) - 1;
  return FoldLatin(bytes);
}

}  // namespace column_names

// Called for every record of an export: inline.
inline ExportColumnMap::Match ExportColumnMap::Find(const std::uint8_t* name_field, std::uint8_t index) const {
  return Find(column_names::FoldedField(name_field), index);
}

inline ExportColumnMap::Match ExportColumnMap::Find(std::uint64_t name, std::uint8_t index) const {
  if (name == 0) return {};
  const std::size_t mask = keys_.size() - 1;
  std::size_t slot = static_cast<std::size_t>((name * column_names::kHash) >> shift_);
  while (keys_[slot] != name) {
    if (keys_[slot] == 0) return {};
    slot = (slot + 1) & mask;
  }
  const Named& named = names_[named_[slot]];
  const std::uint32_t begin = named.starts[index];
  const std::uint32_t end = named.starts[index + 1u];
  return {true, std::span<const std::uint32_t>(named.columns).subspan(begin, end - begin)};
}

// Local times of record times, computed once per second of data (a second holds many records).
class RecordClock {
public:
  struct Reading {
    std::int64_t time = 0;
    int hour = 0;
    int seconds_of_day = 0;
    std::string text;  // "%H:%M:%S"
  };
  const Reading& At(std::int64_t time);

private:
  Reading reading_;
  bool valid_ = false;
};

enum class CellForm { Html, Workbook };
struct ExportCell {
  std::string text;  // UTF-8
  bool failed = false;  // the poll failed: the text is the failure's
};
// The text a record shows in a column: the failure texts of a failed poll, else the value text of the
// column's conversion (its live value untouched). "r.Cn" shows the low six bits of its integer value
// as binary digits between apostrophes on a page ('000101'), behind one apostrophe in the workbook;
// "rtC" gets an apostrophe in front in the workbook. The apostrophe marks a text cell.
ExportCell ExportCellText(const ProtocolRecord& record, const ExportColumn& column, CellForm form);

// --- progress and cancel -----------------------------------------------------------------------------
// What the export reports while it runs; called on the worker thread.
class ExportFeedback {
public:
  virtual ~ExportFeedback() = default;
  virtual bool Cancelled() = 0;
  virtual void FileProgress(int percent) = 0;  // progress within the current file
  virtual void DayProgress(int percent) = 0;   // progress over the days
};
// position × 100 / length, 0 for an empty file, never above 100.
int PercentOf(std::int64_t position, std::int64_t length);

// The worker's feedback: the run's cancel flag (asked once per record, so a flag and no system call),
// and each figure passed on only when it changed.
class WorkerFeedback : public ExportFeedback {
public:
  WorkerFeedback(const std::atomic<bool>& cancelled, std::function<void(int)> file, std::function<void(int)> day);
  bool Cancelled() override;
  void FileProgress(int percent) override;
  void DayProgress(int percent) override;

private:
  const std::atomic<bool>& cancelled_;
  std::function<void(int)> file_;
  std::function<void(int)> day_;
  int last_file_ = -1;
  int last_day_ = -1;
};

// --- free space ------------------------------------------------------------------------------------
inline constexpr std::uint64_t kMinFreeBytes = 400'000'000;
bool EnoughFreeSpace(std::uint64_t free_bytes);
// Bytes this user may still write on the file system of `folder`; nullopt when it cannot be told.
std::optional<std::uint64_t> FreeBytesAt(const std::string& folder);

// --- the export --------------------------------------------------------------------------------------
struct ExportRequest {
  ExportOutput output = ExportOutput::Workbook;
  ExportSource source = ExportSource::ByPeriod;
  CalendarDate first;
  CalendarDate last;
  std::string file_name;   // the chosen day file for an export by file
  int filter_position = 0;
};

// What the export takes of the document.
class ExportDocument {
public:
  virtual ~ExportDocument() = default;
  // The base folder with "protocol" and "temp" (the program's writable data folder).
  virtual std::string ProgramFolder() const = 0;
  virtual const model::DescBranch* OperativeTree() const = 0;
  // UI thread only: the record writer of the tree view reads the flag there.
  virtual bool ProtocolRecording() const = 0;
  virtual void SetProtocolRecording(bool recording) = 0;
  // The network protocol's poll lock; null when there is no device link.
  virtual std::binary_semaphore* PollLock() = 0;
};

struct ExportJob {
  ExportRequest request;
  std::string base_folder;
  std::vector<const model::Parameter*> columns;  // collected with the filter already
  bool filtered = false;                          // a group filter is set
  std::binary_semaphore* poll_lock = nullptr;
};

// The file name of the workbook of these days in the temporary folder: "<first>.xlsx" for one day,
// "<first>_<last>.xlsx" for a period.
std::string WorkbookFileNameOf(std::span<const std::string> day_files);

struct ExportOutcome {
  bool completed = false;  // ran to its end (not cancelled, nothing refused)
  std::string open_path;   // the page or workbook to show; empty when nothing is shown
};

// The worker's steps for one export, on the calling thread: a workbook or the HTML pages of one day.
// Messages go through the platform's prompt; the poll lock is held for the export itself. An export
// that found none of its days tells the user so and shows nothing.
ExportOutcome RunExportJob(const ExportJob& job, ExportFeedback& feedback, const platform::Event& cancel);

// Everything the run reports, on the UI thread.
class ExportObserver {
public:
  virtual ~ExportObserver() = default;
  virtual void OnFileProgress(int percent) = 0;
  virtual void OnDayProgress(int percent) = 0;
  // The finished page or workbook, to be opened by the desktop.
  virtual void OnOpenResult(const std::string& path) = 0;
  // The worker has ended and recording is restored (whatever the outcome).
  virtual void OnExportFinished(const ExportOutcome& outcome) = 0;
};

// One export on its own thread. Start, Cancel, Running and the destructor belong to the UI thread of
// the bridge; the observer is called there, from the bridge's queue.
class ExportRun {
public:
  ExportRun(platform::UiBridge& bridge, ExportObserver& observer);
  // A worker still running is cancelled and waited for (running the bridge's queue meanwhile).
  ~ExportRun();
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;

  // Collects the columns, pauses protocol recording and starts the worker. False when one runs.
  bool Start(ExportDocument& document, const ExportRequest& request);
  // True from Start until the end of the worker has been handled on the UI thread.
  bool Running() const { return running_; }
  void Cancel();
  const platform::Event& CancelEvent() const { return cancel_; }

private:
  struct Link;
  void Work(ExportJob job);
  void Finish(const ExportOutcome& outcome);
  void RestoreRecording();

  platform::UiBridge& bridge_;
  ExportObserver& observer_;
  std::shared_ptr<Link> link_;
  platform::Event cancel_{platform::Event::Reset::Manual};
  std::atomic<bool> cancelled_{false};  // set with cancel_, for the look before every record
  std::thread worker_;
  std::atomic<bool> worker_done_{false};
  bool running_ = false;
  ExportDocument* document_ = nullptr;
  bool recording_before_ = false;
  bool recording_paused_ = false;
};

}  // namespace measurement

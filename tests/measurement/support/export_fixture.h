#pragma once
// Helpers of the export tests: an operative tree of polled parameters, day files written record by
// record, a feedback that records progress and cancels on cue, and an independent reader of the
// workbooks (openpyxl, from the Debian package python3-openpyxl).

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "measurement/protocol_export.h"
#include "measurement/protocol_record.h"
#include "model/desc_branch.h"
#include "model/parameter.h"

namespace measurement::test {

// A root branch that views parameters owned by the fixture; each added parameter owns a poll timer
// unless told otherwise.
class ExportTree {
public:
  ExportTree();
  model::Parameter& Add(const std::string& name, int linear_index, const std::string& type,
                        const std::string& description, bool polled = true);
  const model::DescBranch* root() const { return &root_; }
  model::DescBranch& branch() { return root_; }

private:
  std::deque<model::Parameter> parameters_;
  model::DescBranch root_;
};

// The record time of a local date and time.
std::int64_t LocalTime(int year, int month, int day, int hour, int minute, int second);
ProtocolRecord Record(std::int64_t time, const std::string& name, std::uint8_t index,
                      std::vector<std::uint8_t> data, bool error = false);
void WriteDayFile(const std::string& path, const std::vector<ProtocolRecord>& records);
// A whole file as text (the pages are Windows-1251: bytes as they are).
std::string ReadText(const std::string& path);

// Cancels once Cancelled() has been asked `cancel_after` times (never when negative).
class RecordingFeedback : public ExportFeedback {
public:
  explicit RecordingFeedback(int cancel_after = -1) : cancel_after_(cancel_after) {}
  bool Cancelled() override { return cancel_after_ >= 0 && asked_++ >= cancel_after_; }
  void FileProgress(int percent) override { file.push_back(percent); }
  void DayProgress(int percent) override { day.push_back(percent); }
  std::vector<int> file;
  std::vector<int> day;

private:
  int cancel_after_;
  int asked_ = 0;
};

// One cell as the reader sees it.
struct CellDump {
  char type = '?';     // 'n' number, 's' text, 't' time of day, 'd' date and time, 'b' logical
  std::string value;   // the text; a number as Python writes it ("12.5", "7"); a time "%H:%M:%S"
  std::string format;  // the number format ("General", "0.000", "hh:mm:ss")
  bool operator==(const CellDump&) const = default;
};
struct SheetDump {
  std::string name;
  std::map<std::string, CellDump> cells;  // "A1" -> the cell; empty cells are left out
  std::string zoom;
  bool header_bold = false;   // cell A1
  std::string header_fill;    // its fill colour, "FFFFFFAA"
  double column_width = 0;    // column A
};
struct WorkbookDump {
  std::string error;  // empty when the workbook was read
  std::vector<SheetDump> sheets;  // in the workbook's order
  int active_sheet = 0;
};
// Fails with a clear error when the reader is missing (tools/install-deps.sh installs it).
WorkbookDump ReadWorkbook(const std::string& path);

}  // namespace measurement::test

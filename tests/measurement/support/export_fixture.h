#pragma once
// Helpers of the export tests: an operative tree of polled parameters, day files written record by
// record, a feedback that records progress and cancels on cue, and an independent reader of the
// workbooks (python3's zipfile and XML parser).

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

struct SheetDump {
  std::string name;
  std::map<std::string, std::string> cells;  // "A1" -> shown text
  std::string zoom;
};
struct WorkbookDump {
  std::string error;  // empty when the workbook was read
  std::vector<SheetDump> sheets;  // in the workbook's order
  int active_sheet = 0;
};
WorkbookDump ReadWorkbook(const std::string& path);

}  // namespace measurement::test

#pragma once
// The day file of the measurement protocol: the wrapper that opens it for one writer or one reader,
// the record writer, the append of one polled value, and a sequential reader for the exports.
//
// On Linux the "deny writing to others" of a reader is an advisory flock: a reader holds a shared
// lock for as long as it has the file open; the writer takes an exclusive one without waiting for each
// record and lets it go right after, so a record that arrives while an export reads the file is
// dropped rather than appended under the reader's feet, and a reader can take the file between two
// records although the writer keeps it open.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/protocol_record.h"
#include "measurement/protocol_texts.h"

namespace measurement {


enum class ProtocolOpen {
  Append,  // create when missing, keep the contents, write only; every write lands at the end and
           // takes the file's lock for itself
  Read,    // read only, others may not write meanwhile
};

class ProtocolFile {
public:
  // On failure IsOpen() is false and `error_text` (when given) becomes kFileNotFoundText when the file
  // does not exist, kFileOpenErrorText for every other cause. A reader is moved to the end of the file
  // unless `no_seek` is set.
  ProtocolFile(std::string path, ProtocolOpen mode, std::string* error_text = nullptr, bool no_seek = false);
  ~ProtocolFile();
  ProtocolFile(const ProtocolFile&) = delete;
  ProtocolFile& operator=(const ProtocolFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& name() const { return path_; }
  int fd() const { return fd_; }
  ProtocolOpen mode() const { return mode_; }
  void Close();
  // Deletes the file; only while it is not open. True when the file was deleted.
  bool Remove();

private:
  std::string path_;
  ProtocolOpen mode_;
  int fd_ = -1;
};

// Writes one record at the end of a file opened with ProtocolOpen::Append, in a single write() on the
// append descriptor, so that the program itself never leaves half a record. A torn record at the end
// of the file (a write cut short by a power loss) is dropped first, otherwise every record appended
// after it would be read shifted. False when the file is not open, a reader holds it, the record
// cannot be encoded, or the write fails (a short write is taken back).
bool WriteProtocolRecord(const ProtocolRecord& record, ProtocolFile& file);

// The writer of the polled values: appends each to the day file `day_file_name` in the protocol
// folder of `base_folder`, and keeps that file open until another day's name comes or the file is
// deleted or replaced behind its back (the next record then opens the file at the name again).
// Owned and used by one thread.
class ProtocolRecorder {
public:
  // False (and the record lost) when the name is not a valid day-file name or the file does not open
  // or cannot be written; the next record tries again.
  bool Append(const std::string& base_folder, std::string_view day_file_name, const ProtocolRecord& record);
  // Why the last Append() failed: kFileNotFoundText or kFileOpenErrorText when the file did not open,
  // the system's text of the write's failure otherwise; empty after a record was written.
  const std::string& error() const { return error_; }
  // Lets the file go.
  void Close() { file_.reset(); }

private:
  std::string error_;
  std::string path_;
  std::unique_ptr<ProtocolFile> file_;
};

// The day file a polled value recorded at `time` goes to, while `current` names the protocol's day
// file: the day file of the record's own date when `current` is the day file of the day before or
// after it. Around midnight the value of the first second of a day may come before the day's file
// is named (once a second), or the last one of a day after; either would be shown in the other day's
// protocol. Any other name, one the user gave the protocol included, stays as it is.
std::string RecordDayFile(std::string_view current, std::int64_t time);

// One record on its own: the day file is opened for it and closed again.
bool AppendProtocolRecord(const std::string& base_folder, std::string_view day_file_name,
                          const ProtocolRecord& record);

// Reads the records of a file opened with ProtocolOpen::Read (and no_seek) from its current position.
class ProtocolReader {
public:
  explicit ProtocolReader(ProtocolFile& file);

  // Ok with the next record; End at the end of the file; Torn when the file ends inside a record
  // (the exports stop there and leave the incomplete record out); Torn also on a read error.
  RecordParse Next(ProtocolRecord& record);

  // Offset of the record that Next() returned last, and of the next one.
  std::int64_t RecordStart() const { return record_start_; }
  std::int64_t Position() const { return position_; }
  // Continues at `offset` (for a page of an export that starts again at a record).
  bool Seek(std::int64_t offset);
  // Size of the file when the reader was made or last moved, for progress.
  std::int64_t Length() const { return length_; }
  // The errno of a read that failed (Next() then gave Torn), 0 when none did.
  int error() const { return error_; }

private:
  bool Fill();

  ProtocolFile& file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::int64_t position_ = 0;
  std::int64_t record_start_ = 0;
  std::int64_t length_ = 0;
};

}  // namespace measurement

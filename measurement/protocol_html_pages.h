#pragma once
// The pages of one day made on several threads and written in order. The calling thread reads the
// day file ahead in large blocks and finds where each clock hour (page) begins; workers turn the
// records of one page each into its bytes, reading them from the file themselves; one writer thread
// creates the pages one after the other and writes each page's chunks in order, so that a page exists
// only once every page before it is complete, as if one thread wrote them all. Every buffer is bounded:
// a worker waits while the pages up to its own hold as much as may wait for the writer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measurement/protocol_html_render.h"

namespace measurement {
class ExportFeedback;
}  // namespace measurement

namespace measurement::html {

// One page file, created afresh (never written through a link that someone put into the temporary
// folder) or opened to append to, written in blocks of its disk form.
class PageFile {
public:
  enum class Mode { Create, Append };
  PageFile(const std::string& path, Mode mode);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }  // else error() tells why it did not open
  // UTF-8 text with "\n" line ends, kept until the block is full or the page closes.
  void Write(std::string_view utf8);
  // Bytes in their disk form, written at once (after what Write keeps).
  void WriteNow(const char* bytes, std::size_t size);
  bool failed() const { return error_ != 0; }
  // Closes the page; false (with the reason in error()) when any byte did not reach the file.
  bool Close();
  std::string error() const;
  int error_number() const { return error_; }
  const std::string& path() const { return path_; }

private:
  void Flush();

  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  std::string block_;
};

struct DayPagesOptions {
  int workers = 0;                          // 0: by the processors the system has
  std::size_t read_block = 1 << 20;         // bytes read from the day file at once
  std::size_t chunk = 1 << 20;              // bytes of a page handed to the writer at once
  std::size_t backlog = 8 << 20;            // bytes waiting for the writer at most, over all pages
};

struct DayPagesResult {
  enum class Outcome { Complete, Cancelled, OpenFailed, WriteFailed, ReadFailed };
  Outcome outcome = Outcome::Complete;
  std::size_t page_count = 0;             // pages created
  std::vector<std::int64_t> page_times;   // the time of each page's first record
  std::string failed_path;                // the page that could not be created or written
  int error = 0;                          // errno of a failed write or read
};

// Writes the tables of the pages of the day file `fd` from `start` on: page k at page_path(k), from
// its head to its table end (the navigation line and the page end follow once the whole day is known).
// The feedback is asked before every record and told the progress, on the calling thread only. A
// cancel leaves the page being written as it stands and creates no further page; a failure stops
// every page.
DayPagesResult WriteDayPages(int fd, std::int64_t start, const PageLayout& layout,
                             const std::function<std::string(std::size_t)>& page_path, ExportFeedback& feedback,
                             const DayPagesOptions& options = {});

}  // namespace measurement::html

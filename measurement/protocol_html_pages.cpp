#include "measurement/protocol_html_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "measurement/protocol_export.h"
#include "platform/error_text.h"

namespace measurement::html {

// --- the page file ------------------------------------------------------------------------------------
namespace {

constexpr std::size_t kPageBlock = 1 << 16;

// Writes all of `size` bytes; the errno of the failure, 0 when all went.
int WriteAll(int fd, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

PageFile::PageFile(const std::string& path, Mode mode) : path_(path) {
  const int flags = mode == Mode::Create ? O_CREAT | O_TRUNC : O_APPEND;
  fd_ = ::open(path.c_str(), O_WRONLY | flags | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) error_ = errno;
}

PageFile::~PageFile() { Close(); }

void PageFile::Write(std::string_view utf8) {
  AppendDiskForm(block_, utf8);
  if (block_.size() >= kPageBlock) Flush();
}

void PageFile::WriteNow(const char* bytes, std::size_t size) {
  Flush();
  if (fd_ >= 0 && error_ == 0) error_ = WriteAll(fd_, bytes, size);
}

void PageFile::Flush() {
  if (fd_ >= 0 && error_ == 0 && !block_.empty()) error_ = WriteAll(fd_, block_.data(), block_.size());
  block_.clear();
}

bool PageFile::Close() {
  if (fd_ < 0) return error_ == 0;
  Flush();
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}

std::string PageFile::error() const { return error_ == 0 ? std::string() : platform::SystemErrorText(error_); }

// --- the pages of a day -----------------------------------------------------------------------------
namespace {

using Outcome = DayPagesResult::Outcome;

// The calling thread asks for a cancel this often at least while the pages are written.
constexpr auto kCancelLook = std::chrono::milliseconds(20);

int WorkerCount(int asked) {
  if (asked > 0) return asked;
  // The calling thread reads ahead and one more writes; beyond four workers the writer is the limit.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, 4);
}

constexpr std::int64_t kSmallestBlock = 64 << 10;

// Reads up to `size` bytes at `offset`, fewer only at the end of the file; -1 on an error (errno set).
ssize_t ReadAt(int fd, std::uint8_t* out, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

class DayPageRun {
public:
  DayPageRun(int fd, std::int64_t start, const PageLayout& layout,
             const std::function<std::string(std::size_t)>& page_path, ExportFeedback& feedback,
             const DayPagesOptions& options)
      : fd_(fd), start_(start), layout_(layout), page_path_(page_path), feedback_(feedback), options_(options),
        written_to_(start) {
    struct stat st{};
    if (::fstat(fd_, &st) == 0) length_ = st.st_size;
    // A small day needs no large blocks (a day that grows meanwhile is read in several).
    read_block_ = std::min(options_.read_block, static_cast<std::size_t>(std::max(length_ - start_, kSmallestBlock)));
  }

  DayPagesResult Run() {
    {
      Threads threads(*this);
      threads.Start(WorkerCount(options_.workers));
      Scan();
      WaitForWriter();
    }
    if (failure_) std::rethrow_exception(failure_);
    DayPagesResult result = result_;
    for (const Page& page : pages_) {
      if (page.timed) result.page_times.push_back(page.first_time);
    }
    if (result.outcome == Outcome::Complete && cancelled_) result.outcome = Outcome::Cancelled;
    if (result.outcome == Outcome::Complete && any_record_) Report(scanned_to_);
    return result;
  }

private:
  // One clock hour of the day: its records lie in [start, end) of the file (end unknown while the
  // day is read up to there).
  struct Page {
    std::int64_t start = 0;
    std::int64_t end = -1;
    std::int64_t first_time = 0;
    bool timed = false;  // a page of a day without records has no first record
    bool cut = false;    // cancelled at `end`: the table stays without its end
    std::deque<PageChunk> output;
    std::size_t backlog = 0;  // bytes in output
    bool rendered = false;
  };

  // The worker's way of handing a page's chunks on.
  class Sink : public ChunkSink {
  public:
    explicit Sink(DayPageRun& run) : run_(run) {}
    void SetPage(Page* page) { page_ = page; }
    PageChunk Exchange(PageChunk written, std::size_t room) override {
      return run_.Exchange(*page_, std::move(written), room);
    }

  private:
    DayPageRun& run_;
    Page* page_ = nullptr;
  };

  // The writer and the workers, stopped and joined whatever way the run is left.
  class Threads {
  public:
    explicit Threads(DayPageRun& run) : run_(run) {}
    ~Threads() {
      if (!threads_.empty()) run_.StopAll();
      for (std::thread& thread : threads_) thread.join();
    }
    void Start(int workers) {
      threads_.emplace_back([this] { run_.Guarded([this] { run_.WritePages(); }); });
      for (int i = 0; i < workers; ++i) {
        threads_.emplace_back([this] { run_.Guarded([this] { run_.Work(); }); });
      }
    }

  private:
    DayPageRun& run_;
    std::vector<std::thread> threads_;
  };

  template <typename Body>
  void Guarded(Body body) {
    try {
      body();
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stop_ = true;
      writer_done_ = true;
      NotifyAll();
    }
  }

  void StopAll() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    scan_done_ = true;
    NotifyAll();
  }

  // Under mutex_.
  void NotifyPages() {
    workers_wake_.notify_all();
    writer_wakes_.notify_one();
  }
  void NotifyAll() {
    NotifyPages();
    caller_wakes_.notify_all();
  }

  void Fail(Outcome outcome, const std::string& path, int error) {
    std::lock_guard lock(mutex_);
    if (result_.outcome == Outcome::Complete) {
      result_.outcome = outcome;
      result_.failed_path = path;
      result_.error = error;
    }
    stop_ = true;
    NotifyAll();
  }

  bool Stopped() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  void Report(std::int64_t position) {
    const int percent = PercentOf(position, length_);
    feedback_.FileProgress(percent);
    feedback_.DayProgress(percent);
  }

  std::int64_t WrittenTo() {
    std::lock_guard lock(mutex_);
    return written_to_;
  }

  // --- the calling thread: where the pages begin -------------------------------------------------------
  void Scan() {
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(read_block_ + kProtocolMaxRecordSize);
    std::size_t held = 0;        // a record cut off by the previous block, at the buffer's start
    std::int64_t at = start_;    // the file position of buffer[0]
    LocalClock clock;
    bool has_page = false;
    int page_hour = 0;
    std::int64_t last_time = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> found;  // page starts: position, first time
    bool cut = false;
    int read_error = 0;
    while (!cut && !Stopped()) {
      const ssize_t got = ReadAt(fd_, buffer.get() + held, read_block_, at + static_cast<std::int64_t>(held));
      if (got < 0) read_error = errno;
      if (got <= 0) break;  // the end: a record torn at the end of the file stays out
      const std::size_t size = held + static_cast<std::size_t>(got);
      std::size_t p = 0;
      while (p + kProtocolHeaderSize <= size) {
        const std::uint8_t* record = buffer.get() + p;
        const std::size_t record_size = RecordSizeAt(record);
        if (p + record_size > size) break;
        if (feedback_.Cancelled()) {
          cut = true;
          break;
        }
        const std::int64_t time = RecordTimeAt(record);
        if (!has_page || time != last_time) {
          const int hour = clock.At(time).hour;
          if (!has_page || hour != page_hour) {
            found.emplace_back(at + static_cast<std::int64_t>(p), time);
            has_page = true;
            page_hour = hour;
          }
          last_time = time;
        }
        any_record_ = true;
        p += record_size;
      }
      Publish(found, at + static_cast<std::int64_t>(p), cut);
      found.clear();
      Report(WrittenTo());
      held = size - p;
      std::memmove(buffer.get(), buffer.get() + p, held);
      at += static_cast<std::int64_t>(p);
    }
    if (read_error != 0) Fail(Outcome::ReadFailed, {}, read_error);
    EndScan(cut);
  }

  void Publish(const std::vector<std::pair<std::int64_t, std::int64_t>>& found, std::int64_t scanned_to, bool cut) {
    std::lock_guard lock(mutex_);
    for (const auto& [position, time] : found) {
      if (!pages_.empty()) pages_.back().end = position;
      Page& page = pages_.emplace_back();
      page.start = position;
      page.first_time = time;
      page.timed = true;
    }
    scanned_to_ = scanned_to;
    if (cut) {
      cancelled_ = true;
      if (!pages_.empty()) {
        pages_.back().end = scanned_to;
        pages_.back().cut = true;
      }
    }
    NotifyPages();
  }

  void EndScan(bool cut) {
    std::lock_guard lock(mutex_);
    if (!cut && !stop_) {
      // A day without records still gets its page, with the header row only.
      if (pages_.empty()) {
        Page& page = pages_.emplace_back();
        page.start = start_;
      }
      if (pages_.back().end < 0) pages_.back().end = scanned_to_ < 0 ? start_ : scanned_to_;
    }
    scan_done_ = true;
    NotifyPages();
  }

  // The pages are written meanwhile: the progress follows the writer, and a cancel stops it after the
  // chunk it writes (the page stays as it stands, no later one is made). A run cut short by a cancel
  // while the day was read has nothing more to ask.
  void WaitForWriter() {
    std::unique_lock lock(mutex_);
    std::int64_t reported = -1;
    while (!writer_done_) {
      caller_wakes_.wait_for(lock, kCancelLook);
      const std::int64_t written = written_to_;
      const bool ask = !cancelled_ && !stop_;
      lock.unlock();
      const bool cancel = ask && feedback_.Cancelled();
      if (written != reported) {
        Report(written);
        reported = written;
      }
      lock.lock();
      if (cancel) {
        cancelled_ = true;
        stop_ = true;
        NotifyAll();
      }
    }
  }

  // --- the workers: one page at a time -------------------------------------------------------------------
  void Work() {
    Sink sink(*this);
    PageRenderer renderer(layout_, sink);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(read_block_ + kProtocolMaxRecordSize);
    for (;;) {
      Page* page = nullptr;
      {
        std::unique_lock lock(mutex_);
        workers_wake_.wait(lock, [this] { return stop_ || next_page_ < pages_.size() || scan_done_; });
        if (stop_ || next_page_ >= pages_.size()) return;
        page = &pages_[next_page_++];
      }
      sink.SetPage(page);
      if (!RenderPage(*page, renderer, buffer.get())) return;
    }
  }

  bool RenderPage(Page& page, PageRenderer& renderer, std::uint8_t* buffer) {
    renderer.Begin(page.start);
    std::int64_t read_to = page.start;  // the page's bytes before this are in the buffer or taken
    std::size_t held = 0;
    bool cut = false;
    for (;;) {
      std::int64_t limit = 0;
      bool last = false;
      {
        std::unique_lock lock(mutex_);
        workers_wake_.wait(lock, [&] { return stop_ || page.end >= 0 || scanned_to_ > read_to; });
        if (stop_) return false;
        last = page.end >= 0;
        limit = last ? page.end : scanned_to_;
        cut = page.cut;
      }
      if (read_to >= limit) {
        // The day read again does not end on a record where it did the first time: it changed.
        if (held != 0) {
          Fail(Outcome::ReadFailed, {}, EIO);
          return false;
        }
        break;
      }
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(limit - read_to, read_block_));
      const ssize_t got = ReadAt(fd_, buffer + held, want, read_to);
      if (got != static_cast<ssize_t>(want)) {
        Fail(Outcome::ReadFailed, {}, got < 0 ? errno : EIO);
        return false;
      }
      read_to += got;
      const std::size_t size = held + want;
      const std::int64_t buffer_at = read_to - static_cast<std::int64_t>(size);
      std::size_t p = 0;
      while (p + kProtocolHeaderSize <= size) {
        const std::size_t record_size = RecordSizeAt(buffer + p);
        if (p + record_size > size) break;
        renderer.Take(buffer + p, buffer_at + static_cast<std::int64_t>(p + record_size));
        p += record_size;
      }
      held = size - p;
      std::memmove(buffer, buffer + p, held);
      if (Stopped()) return false;
    }
    if (!cut) renderer.Finish();
    renderer.Flush();
    std::lock_guard lock(mutex_);
    page.rendered = true;
    writer_wakes_.notify_one();
    return true;
  }

  // The bytes waiting for the writer in the pages from the one it writes up to `page`. Under mutex_.
  std::size_t BacklogUpTo(const Page& page) const {
    std::size_t bytes = 0;
    for (std::size_t k = writing_; k < pages_.size(); ++k) {
      bytes += pages_[k].backlog;
      if (&pages_[k] == &page) break;
    }
    return bytes;
  }

  // A worker's chunk goes to its page's output; the worker waits while the pages up to its own hold
  // as much as may wait for the writer. The page the writer is at goes first, the next one second:
  // the room ahead of the writer goes to the pages it needs soonest.
  PageChunk Exchange(Page& page, PageChunk written, std::size_t room) {
    PageChunk fresh;
    {
      std::unique_lock lock(mutex_);
      if (written.size > 0 && !stop_) {
        page.backlog += written.size;
        page.output.push_back(std::move(written));
        writer_wakes_.notify_one();
      } else if (written.room != 0) {
        free_.push_back(std::move(written));
      }
      workers_wake_.wait(lock, [&] { return stop_ || BacklogUpTo(page) < options_.backlog; });
      if (!free_.empty()) {
        fresh = std::move(free_.back());
        free_.pop_back();
      }
    }
    const std::size_t size = std::max(room, options_.chunk);
    if (fresh.room < size) {
      fresh.bytes = std::make_unique_for_overwrite<char[]>(size);
      fresh.room = size;
    }
    fresh.size = 0;
    return fresh;
  }

  // --- the writer: the pages in order ----------------------------------------------------------------------
  void WritePages() {
    for (std::size_t k = 0;; ++k) {
      Page* page = nullptr;
      {
        std::unique_lock lock(mutex_);
        writer_wakes_.wait(lock, [&] { return stop_ || k < pages_.size() || scan_done_; });
        if (stop_ || k >= pages_.size()) break;
        page = &pages_[k];
        writing_ = k;
        workers_wake_.notify_all();
      }
      const std::string path = page_path_(k);
      PageFile file(path, PageFile::Mode::Create);
      if (!file.IsOpen()) {
        Fail(Outcome::OpenFailed, path, errno);
        break;
      }
      {
        std::lock_guard lock(mutex_);
        result_.page_count = k + 1;
      }
      const bool whole = WritePage(*page, file);
      if (!file.Close()) {
        Fail(Outcome::WriteFailed, path, file.error_number());
        break;
      }
      if (!whole) break;
    }
    std::lock_guard lock(mutex_);
    writer_done_ = true;
    caller_wakes_.notify_all();
  }

  // False when the run stopped before the page was written to its end.
  bool WritePage(Page& page, PageFile& file) {
    for (;;) {
      PageChunk chunk;
      {
        std::unique_lock lock(mutex_);
        writer_wakes_.wait(lock, [&] { return stop_ || !page.output.empty() || page.rendered; });
        if (stop_) return false;
        if (page.output.empty()) return true;
        chunk = std::move(page.output.front());
        page.output.pop_front();
        page.backlog -= chunk.size;
        workers_wake_.notify_all();
      }
      file.WriteNow(chunk.bytes.get(), chunk.size);
      {
        std::lock_guard lock(mutex_);
        written_to_ = std::max(written_to_, chunk.end_position);
        chunk.size = 0;
        free_.push_back(std::move(chunk));
        caller_wakes_.notify_all();
      }
      if (file.failed()) return true;  // Close tells why
    }
  }

  const int fd_;
  const std::int64_t start_;
  const PageLayout& layout_;
  const std::function<std::string(std::size_t)>& page_path_;
  ExportFeedback& feedback_;
  DayPagesOptions options_;
  std::int64_t length_ = 0;
  std::size_t read_block_ = 0;  // bytes read at once
  bool any_record_ = false;  // the calling thread's

  std::mutex mutex_;
  // Who waits for what: the workers for pages, the day read further and room for their chunks; the
  // writer for pages and chunks; the calling thread for the writer's progress.
  std::condition_variable workers_wake_;
  std::condition_variable writer_wakes_;
  std::condition_variable caller_wakes_;
  // Under mutex_:
  std::deque<Page> pages_;  // a deque: a page stays where it is while more are added
  std::int64_t scanned_to_ = -1;
  bool scan_done_ = false;
  bool stop_ = false;
  bool cancelled_ = false;
  bool writer_done_ = false;
  std::size_t next_page_ = 0;
  std::size_t writing_ = 0;  // the page the writer is at
  std::int64_t written_to_;
  std::vector<PageChunk> free_;
  DayPagesResult result_;
  std::exception_ptr failure_;
};

}  // namespace

DayPagesResult WriteDayPages(int fd, std::int64_t start, const PageLayout& layout,
                             const std::function<std::string(std::size_t)>& page_path, ExportFeedback& feedback,
                             const DayPagesOptions& options) {
  DayPageRun run(fd, start, layout, page_path, feedback, options);
  return run.Run();
}

}  // namespace measurement::html

#pragma once
// The extraction of an archived day as a pipeline: the caller reads the compressed chunks one after
// another (the compound-file reader is not shared between threads), worker threads inflate them side
// by side (every chunk is a zlib stream of its own), and a writer thread writes them to the file in
// their order. Each worker has one slot, chunk n goes to slot n % workers, so at most `workers`
// chunks are in flight and the file is written strictly in order.
//
// A failure is the one at the earliest chunk, exactly as a plain loop over the chunks would report
// it: the chunks before it are still inflated and written, those after it are not begun.

#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace measurement {

// Writes all of `count` bytes at the file's offset; false with errno set when it cannot (ENOSPC when
// the file system takes no more without saying why).
bool WriteFull(int fd, const std::uint8_t* data, std::size_t count);

// Worker threads for a pipeline on this machine: the cores but one for the reader, at most 4.
std::size_t ExtractionWorkers();

class ChunkPipeline {
public:
  static constexpr std::size_t kNoChunk = std::numeric_limits<std::size_t>::max();

  struct Failure {
    std::size_t chunk = kNoChunk;
    bool in_write = false;  // else inflating failed
    int zlib_result = Z_OK;  // Z_OK: inflated to another length than the chunk's header says
    int error_number = 0;     // of a failed write
  };

  // `fd` stays the caller's: it is neither closed nor synced here.
  ChunkPipeline(int fd, std::size_t workers, std::size_t raw_limit, std::size_t packed_limit);
  // Stops what is still running and waits for the threads.
  ~ChunkPipeline();
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  // The buffer for the compressed bytes of the next chunk (waits until its slot is free); nothing
  // once a chunk has failed.
  std::uint8_t* NextPacked();
  // Hands the chunk whose bytes were put into the last NextPacked() over.
  void Submit(std::uint32_t raw_size, std::uint32_t packed_size);
  // Waits until every chunk handed over (or every one before a failed chunk) is written; false when
  // one failed (see failure()).
  bool Finish();
  Failure failure() const;

private:
  enum class State { Free, Packed, Inflated };
  struct Slot {
    std::unique_ptr<std::uint8_t[]> packed;
    std::unique_ptr<std::uint8_t[]> raw;
    State state = State::Free;
    std::size_t chunk = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t packed_size = 0;
  };

  void Inflate(std::size_t slot_index);
  void Write();
  // Under mutex_: records a failure at `f.chunk` when it is the earliest.
  void RecordFailure(const Failure& f);
  std::size_t WriteEnd() const { return std::min(submitted_, failure_.chunk); }

  const int fd_;
  std::vector<Slot> slots_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_ (as are the slots' states and sizes).
  std::size_t submitted_ = 0;
  std::size_t written_ = 0;
  Failure failure_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace measurement

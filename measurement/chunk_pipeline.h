#pragma once
// The extraction of an archived day as a pipeline: the caller reads the compressed chunks one after
// another (the compound-file reader is not shared between threads) and worker threads inflate them
// side by side (every chunk is a zlib stream of its own) and write each at its place in the file.
// The place of a chunk is known when it is handed over (the sum of the raw lengths before it), so no
// worker waits for another: a chunk that inflates slowly holds up only its own slot.
//
// A failure is the one at the earliest chunk, as a plain loop over the chunks would report it: the
// chunks before it are still inflated and written, those after it that are not yet begun are dropped
// (what was written of them does not matter: a failed extraction's file is removed).

#include <sys/types.h>
#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace measurement {

// Writes all of `count` bytes at `offset`; false with errno set when it cannot (ENOSPC when the file
// system takes no more without saying why).
bool WriteFullAt(int fd, const std::uint8_t* data, std::size_t count, off_t offset);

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

  // `fd` stays the caller's: it is neither closed nor synced here, and its file offset is not moved.
  ChunkPipeline(int fd, std::size_t workers, std::size_t raw_limit, std::size_t packed_limit);
  // Stops what is still running and waits for the threads.
  ~ChunkPipeline();
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  // The buffer for the compressed bytes of the next chunk (waits until a slot is free); nothing once
  // a chunk has failed.
  std::uint8_t* NextPacked();
  // Hands the chunk whose bytes were put into the last NextPacked() over.
  void Submit(std::uint32_t raw_size, std::uint32_t packed_size);
  // Waits until every chunk handed over (or every one before a failed chunk) is written; false when
  // one failed (see failure()).
  bool Finish();
  Failure failure() const;

private:
  struct Slot {
    std::unique_ptr<std::uint8_t[]> packed;
    std::unique_ptr<std::uint8_t[]> raw;
    std::size_t chunk = 0;
    off_t offset = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t packed_size = 0;
  };

  void Work();
  // Inflates and writes the chunk of `slot`, outside the lock; the failure it met, if any.
  Failure Process(Slot& slot) const;
  // Under mutex_: records a failure at `f.chunk` when it is the earliest.
  void RecordFailure(const Failure& f);

  const int fd_;
  std::vector<Slot> slots_;
  mutable std::mutex mutex_;
  std::condition_variable slot_freed_;   // the reader and Finish wait on it
  std::condition_variable chunk_queued_;  // the workers wait on it
  // Guarded by mutex_ (as are the slots' chunks and sizes).
  std::vector<std::size_t> free_;   // slots the reader may fill
  std::deque<std::size_t> queued_;  // slots handed over, in chunk order
  std::size_t filling_ = kNoChunk;  // the slot given out by the last NextPacked()
  std::size_t submitted_ = 0;
  std::size_t busy_ = 0;  // slots handed over and not yet back
  off_t next_offset_ = 0;
  Failure failure_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace measurement

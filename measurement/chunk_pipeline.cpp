#include "measurement/chunk_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace measurement {

bool WriteFullAt(int fd, const std::uint8_t* data, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd, data + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t ExtractionWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

ChunkPipeline::ChunkPipeline(int fd, std::size_t workers, std::size_t raw_limit, std::size_t packed_limit)
    : fd_(fd) {
  workers = std::max<std::size_t>(workers, 1);
  // Two slots a worker: the reader fills the next one while every worker has one to inflate.
  slots_.resize(2 * workers);
  // Not cleared: every byte used is written first.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].packed = std::make_unique_for_overwrite<std::uint8_t[]>(packed_limit);
    slots_[i].raw = std::make_unique_for_overwrite<std::uint8_t[]>(raw_limit);
    free_.push_back(slots_.size() - 1 - i);
  }
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

ChunkPipeline::~ChunkPipeline() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  chunk_queued_.notify_all();
  slot_freed_.notify_all();
  for (auto& t : threads_) t.join();
}

std::uint8_t* ChunkPipeline::NextPacked() {
  std::unique_lock lock(mutex_);
  slot_freed_.wait(lock, [&] { return !free_.empty() || failure_.chunk != kNoChunk; });
  if (failure_.chunk != kNoChunk) return nullptr;
  filling_ = free_.back();
  free_.pop_back();
  return slots_[filling_].packed.get();
}

void ChunkPipeline::Submit(std::uint32_t raw_size, std::uint32_t packed_size) {
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[filling_];
    slot.chunk = submitted_++;
    slot.offset = next_offset_;
    slot.raw_size = raw_size;
    slot.packed_size = packed_size;
    next_offset_ += static_cast<off_t>(raw_size);
    queued_.push_back(filling_);
    filling_ = kNoChunk;
    ++busy_;
  }
  chunk_queued_.notify_one();
}

bool ChunkPipeline::Finish() {
  std::unique_lock lock(mutex_);
  slot_freed_.wait(lock, [this] { return busy_ == 0; });
  return failure_.chunk == kNoChunk;
}

ChunkPipeline::Failure ChunkPipeline::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void ChunkPipeline::RecordFailure(const Failure& f) {
  if (f.chunk < failure_.chunk) failure_ = f;
}

ChunkPipeline::Failure ChunkPipeline::Process(Slot& slot) const {
  uLongf out_size = slot.raw_size;
  const int z = uncompress(slot.raw.get(), &out_size, slot.packed.get(), slot.packed_size);
  if (z != Z_OK || out_size != slot.raw_size) return {.chunk = slot.chunk, .zlib_result = z};
  // Allocating the chunk's blocks first spares the file system a reservation for every page of the
  // write (about a quarter of its time on ext4); where it is not supported it is no error.
  ::fallocate(fd_, 0, slot.offset, static_cast<off_t>(slot.raw_size));
  if (!WriteFullAt(fd_, slot.raw.get(), slot.raw_size, slot.offset)) {
    return {.chunk = slot.chunk, .in_write = true, .error_number = errno};
  }
  return {};
}

void ChunkPipeline::Work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    chunk_queued_.wait(lock, [&] { return stop_ || !queued_.empty(); });
    if (stop_) return;
    const std::size_t index = queued_.front();
    queued_.pop_front();
    Slot& slot = slots_[index];
    // A chunk after a failed one is not needed: nothing after the failure is kept.
    if (slot.chunk < failure_.chunk) {
      lock.unlock();
      const Failure f = Process(slot);
      lock.lock();
      if (f.chunk != kNoChunk) RecordFailure(f);
    }
    free_.push_back(index);
    --busy_;
    lock.unlock();
    slot_freed_.notify_all();
  }
}

}  // namespace measurement

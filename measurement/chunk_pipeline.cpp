#include "measurement/chunk_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace measurement {

bool WriteFull(int fd, const std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, data + done, count - done);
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
    : fd_(fd), slots_(std::max<std::size_t>(workers, 1)) {
  // Not cleared: every byte used is written first.
  for (auto& slot : slots_) {
    slot.packed = std::make_unique_for_overwrite<std::uint8_t[]>(packed_limit);
    slot.raw = std::make_unique_for_overwrite<std::uint8_t[]>(raw_limit);
  }
  for (std::size_t i = 0; i < slots_.size(); ++i) threads_.emplace_back([this, i] { Inflate(i); });
  threads_.emplace_back([this] { Write(); });
}

ChunkPipeline::~ChunkPipeline() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (auto& t : threads_) t.join();
}

std::uint8_t* ChunkPipeline::NextPacked() {
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[submitted_ % slots_.size()];
  changed_.wait(lock, [&] { return slot.state == State::Free || failure_.chunk != kNoChunk; });
  return failure_.chunk != kNoChunk ? nullptr : slot.packed.get();
}

void ChunkPipeline::Submit(std::uint32_t raw_size, std::uint32_t packed_size) {
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[submitted_ % slots_.size()];
    slot.chunk = submitted_++;
    slot.raw_size = raw_size;
    slot.packed_size = packed_size;
    slot.state = State::Packed;
  }
  changed_.notify_all();
}

bool ChunkPipeline::Finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return written_ == WriteEnd(); });
  return failure_.chunk == kNoChunk;
}

ChunkPipeline::Failure ChunkPipeline::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void ChunkPipeline::RecordFailure(const Failure& f) {
  if (f.chunk < failure_.chunk) failure_ = f;
}

void ChunkPipeline::Inflate(std::size_t slot_index) {
  Slot& slot = slots_[slot_index];
  for (;;) {
    std::unique_lock lock(mutex_);
    // A chunk after a failed one is not needed: nothing after the failure is written.
    changed_.wait(lock, [&] { return stop_ || (slot.state == State::Packed && slot.chunk < failure_.chunk); });
    if (stop_) return;
    lock.unlock();
    uLongf out_size = slot.raw_size;
    const int z = uncompress(slot.raw.get(), &out_size, slot.packed.get(), slot.packed_size);
    lock.lock();
    if (z != Z_OK || out_size != slot.raw_size) {
      RecordFailure({.chunk = slot.chunk, .zlib_result = z});
      slot.state = State::Free;
    } else {
      slot.state = State::Inflated;
    }
    lock.unlock();
    changed_.notify_all();
  }
}

void ChunkPipeline::Write() {
  off_t offset = 0;
  for (;;) {
    std::unique_lock lock(mutex_);
    Slot* slot = nullptr;
    changed_.wait(lock, [&] {
      if (stop_) return true;
      if (written_ >= WriteEnd()) return false;
      slot = &slots_[written_ % slots_.size()];
      return slot->state == State::Inflated && slot->chunk == written_;
    });
    if (stop_) return;
    const std::size_t chunk = slot->chunk;
    lock.unlock();
    // Allocating the chunk's blocks first spares the file system a reservation for every page of the
    // write (about a quarter of its time on ext4); where it is not supported it is no error.
    ::fallocate(fd_, 0, offset, static_cast<off_t>(slot->raw_size));
    const bool ok = WriteFull(fd_, slot->raw.get(), slot->raw_size);
    const int saved_errno = errno;
    offset += static_cast<off_t>(slot->raw_size);
    lock.lock();
    if (!ok) RecordFailure({.chunk = chunk, .in_write = true, .error_number = saved_errno});
    slot->state = State::Free;
    if (ok) ++written_;
    lock.unlock();
    changed_.notify_all();
  }
}

}  // namespace measurement

// The read block of one host file.
#include "read_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace k4 {

ssize_t ReadCache::Read(int fd, std::uint8_t* out, std::size_t size, off_t offset) {
  if (filled_ && offset >= start_) {
    const auto at = static_cast<std::size_t>(offset - start_);
    // A block shorter than kBlockSize ends where the file ends, so a read
    // that runs past it is short by as much as it would be from the file.
    if (at + size <= length_ || length_ < kBlockSize) {
      const std::size_t taken = at >= length_ ? 0 : std::min(size, length_ - at);
      std::memcpy(out, block_.get() + at, taken);
      lastEnd_ = offset + static_cast<off_t>(taken);
      return static_cast<ssize_t>(taken);
    }
  }
  // Only reads that go on where the last one stopped fill the block; large
  // reads gain nothing from it.
  if (!disabled_ && offset == lastEnd_ && size <= kBlockSize / 4 && Fill(fd, offset)) {
    const std::size_t taken = std::min(size, length_);
    std::memcpy(out, block_.get(), taken);
    lastEnd_ = offset + static_cast<off_t>(taken);
    return static_cast<ssize_t>(taken);
  }
  const ssize_t got = ReadFully(fd, out, size, offset);
  if (got >= 0) lastEnd_ = offset + got;
  return got;
}

bool ReadCache::Fill(int fd, off_t offset) {
  filled_ = false;
  if (!block_) {
    if (budget_->blocksLeft <= 0) return false;
    --budget_->blocksLeft;
    block_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize);
  }
  const ssize_t got = ReadFully(fd, block_.get(), kBlockSize, offset);
  if (got < 0) return false;  // the read from the file reports the error
  start_ = offset;
  length_ = static_cast<std::size_t>(got);
  filled_ = true;
  return true;
}

void ReadCache::Written(off_t offset, const std::uint8_t* data, std::size_t size) {
  if (!filled_) return;
  const off_t end = offset + static_cast<off_t>(size);
  if (offset >= start_ && end <= start_ + static_cast<off_t>(length_)) {
    std::memcpy(block_.get() + (offset - start_), data, size);
    return;
  }
  // Bytes wholly before the block, or after a full block, leave it as it
  // is; anything else (an overlap, or a file that grows past a block that
  // held its end) makes it stale.
  const bool before = end <= start_;
  const bool after = length_ == kBlockSize && offset >= start_ + static_cast<off_t>(kBlockSize);
  if (!before && !after) filled_ = false;
}

void ReadCache::Disable() {
  filled_ = false;
  disabled_ = true;
  Release();
}

void ReadCache::Release() {
  if (!block_) return;
  block_.reset();
  ++budget_->blocksLeft;
}

}  // namespace k4

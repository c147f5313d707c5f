// One block of a host file kept in memory, so that a pass that reads a file
// record by record makes one system call per block instead of one per
// record. A block is filled only when a read follows on where the last read
// of the file ended, so scattered reads go straight to the file and cost no
// more than before. Writes still go to the file at once; the services tell
// the cache about each one so that it never shows older bytes than the file.
//
// The blocks of all files together are bounded by a CacheBudget, so memory
// does not grow with the size of the database.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace k4 {

// How many blocks may exist at once, shared by the caches of one services
// object, which must outlive them.
struct CacheBudget {
  int blocksLeft = 8;
};

class ReadCache {
 public:
  static constexpr std::size_t kBlockSize = 16 * 1024;

  explicit ReadCache(CacheBudget& budget) : budget_(&budget) {}
  ReadCache(const ReadCache&) = delete;
  ReadCache& operator=(const ReadCache&) = delete;
  ~ReadCache() { Release(); }

  // Reads up to size bytes of fd at offset; returns the count read (short at
  // the end of the file) or -errno, as pread would over the whole range.
  ssize_t Read(int fd, std::uint8_t* out, std::size_t size, off_t offset);
  // The bytes just written to the file at offset: the block takes them over.
  void Written(off_t offset, const std::uint8_t* data, std::size_t size);
  // Forgets the block and stops caching for good (the file may change in
  // ways this cache is not told of).
  void Disable();

 private:
  bool Fill(int fd, off_t offset);  // false: nothing cached (error or no budget)
  void Release();

  CacheBudget* budget_;  // not owned
  std::unique_ptr<std::uint8_t[]> block_;
  bool filled_ = false;
  bool disabled_ = false;
  off_t start_ = 0;         // file offset of the block's first byte
  std::size_t length_ = 0;  // bytes held; below kBlockSize the file ends there
  off_t lastEnd_ = 0;       // where the last read ended: a read from here is sequential
};

// Reads up to size bytes at offset straight from the file; returns the count
// read (short at the end of the file) or -errno.
ssize_t ReadFully(int fd, std::uint8_t* data, std::size_t size, off_t offset);

}  // namespace k4

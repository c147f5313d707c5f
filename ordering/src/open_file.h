// A handle of the file services that is closed when it goes out of scope,
// so that a failure half-way through a pass does not leave files open. The
// normal path closes explicitly, so that a failing close is reported.
#pragma once

#include <string>
#include <utility>

#include "platform/files.h"

namespace k4 {

class OpenFile {
 public:
  OpenFile(FileServices& files, FileHandle handle) : files_(files), handle_(handle) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (open_) {
      try {
        files_.Close(handle_);
      } catch (...) {
        // Already on the way out with the first error; that one is reported.
      }
    }
  }

  FileHandle get() const { return handle_; }
  // A close that fails is tried once more on the way out.
  void Close() {
    files_.Close(handle_);
    open_ = false;
  }

 private:
  FileServices& files_;
  FileHandle handle_;
  bool open_ = true;
};

}  // namespace k4

// A handle of the file services that is closed when it goes out of scope,
// so that a failure half-way through a pass does not leave files open. The
// normal path closes explicitly, so that a failing close is reported; the
// destructor closes a handle still open (after an exception, or after a
// Close that failed) and swallows any error of its own, so that the error
// already on its way is the one reported.
#pragma once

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
      } catch (...) {  // NOLINT(bugprone-empty-catch): the first error wins
      }
    }
  }

  FileHandle get() const { return handle_; }
  // A close that fails throws its FileError and is tried once more on the
  // way out.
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

// A file opened for one transfer. Close() ends it the normal way (a failing
// close ends the run like any other file failure); if an earlier operation
// threw, the destructor still gives the handle back, quietly, so that the
// error that is already on its way is the one reported.
#pragma once

#include "platform/files.h"

namespace k4 {

class OpenedFile {
 public:
  OpenedFile(FileServices& files, FileHandle handle) : files_(files), handle_(handle) {}
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() {
    if (open_) {
      try {
        files_.Close(handle_);
      } catch (...) {  // NOLINT(bugprone-empty-catch): the first error wins
      }
    }
  }
  FileHandle handle() const { return handle_; }
  void Close() {
    open_ = false;
    files_.Close(handle_);
  }

 private:
  FileServices& files_;
  FileHandle handle_;
  bool open_ = true;
};

}  // namespace k4

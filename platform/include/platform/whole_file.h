// Whole files through the file services: read in one pass, and written so
// that they are on the disk when the call returns. For the files kept
// beside a database (backups, a restore's copies and its note) and for
// reading a database's files whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace k4 {

// The whole of an existing file; FileError when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(FileServices& files, const std::string& dosName);

// Makes dosName hold exactly `bytes` (a file of that name is emptied first)
// and flushes it; the directory entry is the caller's to flush. FileError
// with the system's reason (a full disk says "No space left on device").
void WriteFlushedFile(FileServices& files, const std::string& dosName, std::span<const std::uint8_t> bytes);

}  // namespace k4

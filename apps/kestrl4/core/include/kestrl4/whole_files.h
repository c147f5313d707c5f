// Whole files through the file services, as the backups and the restore move
// them: read in one pass, and written so that they are on the disk when the
// call returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace k4 {

using FileBytes = std::vector<std::uint8_t>;

// The whole of an existing file; FileError when it cannot be read.
FileBytes ReadWholeFile(FileServices& files, const std::string& dosName);

// Makes dosName hold exactly `bytes` (a file of that name is emptied first)
// and flushes it; the directory entry is the caller's to flush. FileError
// with the system's reason (a full disk says "No space left on device").
void WriteFlushedFile(FileServices& files, const std::string& dosName, const FileBytes& bytes);

// The 64-bit FNV-1a checksum of the bytes, as 16 lower-case hex digits.
std::string ChecksumOf(const FileBytes& bytes);

// The separator a directory name (ending with one) uses: "/" or "\".
char SeparatorOf(const std::string& directory);

}  // namespace k4

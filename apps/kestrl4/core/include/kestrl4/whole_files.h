// What the backups and the restore need of whole files beyond reading and
// writing them (platform/whole_file.h): a checksum for the manifest, and
// the separator a directory name uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/whole_file.h"

namespace k4 {

using FileBytes = std::vector<std::uint8_t>;

// The 64-bit FNV-1a checksum of the bytes, as 16 lower-case hex digits.
std::string ChecksumOf(const FileBytes& bytes);

// The separator a directory name (ending with one) uses: "/" or "\".
char SeparatorOf(const std::string& directory);

}  // namespace k4

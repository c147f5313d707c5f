/*
 * Renders a checksum of file bytes as text, and picks a directory's separator.
 */
#include "kestrl4/whole_files.h"

#include <cstdio>
#include <string_view>

#include "kestrl4/fnv.h"

namespace k4 {

std::string ChecksumOf(const FileBytes& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Sixteen zero-padded hex digits plus the terminating null.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(text)));
  return hex;
}

// Only the last character decides: C:\DATA without its trailing backslash gives '/'.
char SeparatorOf(const std::string& directory) { return !directory.empty() && directory.back() == '\\' ? '\\' : '/'; }

}  // namespace k4

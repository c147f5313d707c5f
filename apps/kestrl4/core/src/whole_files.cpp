#include "kestrl4/whole_files.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

#include "kestrl4/fnv.h"
#include "platform/open_file.h"

namespace k4 {
namespace {

// The size of the pieces a file is written in: few calls for the largest
// database file, yet no great buffer.
constexpr int kPiece = 1 << 16;

}  // namespace

FileBytes ReadWholeFile(FileServices& files, const std::string& dosName) {
  OpenFile file(files, files.OpenBytes(dosName));
  FileBytes bytes(static_cast<std::size_t>(files.Size(dosName)));
  if (!bytes.empty()) files.ReadBytes(file.get(), bytes);
  file.Close();
  return bytes;
}

void WriteFlushedFile(FileServices& files, const std::string& dosName, const FileBytes& bytes) {
  files.CreateEmpty(dosName);
  OpenFile file(files, files.OpenRecords(dosName, kPiece));
  const std::span<const std::uint8_t> all(bytes);
  for (std::size_t at = 0, n = 1; at < all.size(); at += kPiece, ++n) {
    files.WriteRecord(file.get(), static_cast<int>(n), all.subspan(at, std::min<std::size_t>(kPiece, all.size() - at)));
  }
  files.Flush(file.get());
  file.Close();
}

std::string ChecksumOf(const FileBytes& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(text)));
  return hex;
}

char SeparatorOf(const std::string& directory) { return !directory.empty() && directory.back() == '\\' ? '\\' : '/'; }

}  // namespace k4

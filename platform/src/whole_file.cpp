#include "platform/whole_file.h"

#include <algorithm>

#include "platform/open_file.h"

namespace k4 {
namespace {

// Written as records of this many bytes: a few writes for the largest
// database file, yet no great buffer.
constexpr int kPiece = 1 << 16;

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(FileServices& files, const std::string& dosName) {
  // Its size asked first: a missing file is then told as one that is not
  // there ("stat"), before anything is opened.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(files.Size(dosName)));
  OpenFile file(files, files.OpenBytes(dosName));
  if (!bytes.empty()) files.ReadBytes(file.get(), bytes);
  file.Close();
  return bytes;
}

void WriteFlushedFile(FileServices& files, const std::string& dosName, std::span<const std::uint8_t> bytes) {
  files.CreateEmpty(dosName);
  OpenFile file(files, files.OpenRecords(dosName, kPiece));
  for (std::size_t at = 0, n = 1; at < bytes.size(); at += kPiece, ++n) {
    files.WriteRecord(file.get(), static_cast<int>(n),
                      bytes.subspan(at, std::min<std::size_t>(kPiece, bytes.size() - at)));
  }
  files.Flush(file.get());
  file.Close();
}

}  // namespace k4

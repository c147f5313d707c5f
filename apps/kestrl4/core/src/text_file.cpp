/*
 * Reads and writes whole files as unaltered bytes, turning stream failures into FileError; one
 * reader also refuses a file beyond a size limit.
 */
#include "kestrl4/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/fatal.h"

namespace k4 {

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("open", path, path, std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw FileError("read", path, path, std::strerror(errno));
  return text.str();
}

std::string ReadTextFile(const std::string& path, std::size_t limit, const std::string& what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("open", path, path, std::strerror(errno));
  std::string text;
  char piece[1 << 16];
  // The last, shorter piece makes read fail although it delivered bytes, so gcount decides whether
  // there is more to append.
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    text.append(piece, static_cast<std::size_t>(in.gcount()));
    // Tested after each piece, so an oversized file is refused with at most 64 KiB beyond the
    // limit in memory.
    if (text.size() > limit) {
      throw ProgramEnd(kExitRefused, path + " is longer than " + std::to_string(limit >> 20) + " MiB, more than any " +
                                         what + " holds; nothing was read from the database");
    }
  }
  if (in.bad()) throw FileError("read", path, path, std::strerror(errno));
  return text;
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing first brings out errors in buffered bytes, which the test below would otherwise miss.
  out.flush();
  if (!out) throw FileError("write", path, path, std::strerror(errno));
}

}  // namespace k4

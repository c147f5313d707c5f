// Small pieces of the tool's text reports: columns padded to a width, name
// texts shown in UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace k4 {

// A CP437 text in UTF-8, followed by blanks up to `width` characters.
inline std::string PaddedName(std::string_view cp437, std::size_t width) {
  return Cp437ToUtf8(cp437) + std::string(width > cp437.size() ? width - cp437.size() : 0, ' ');
}
// A number right-aligned in `width` columns.
inline std::string RightAligned(long long number, std::size_t width) {
  const std::string digits = std::to_string(number);
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}
// "3 uses", "1 use".
inline std::string Counted(long long n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}
// "#12 Smith".
inline std::string NamedEntry(int number, std::string_view cp437) {
  return "#" + std::to_string(number) + " " + Cp437ToUtf8(cp437);
}

}  // namespace k4

// Small pieces of the tool's text reports: columns padded to a width, name
// texts shown in UTF-8. The Append forms add to a report as it is written.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace k4 {

// A CP437 text in UTF-8, followed by blanks up to `width` characters.
inline void AppendPaddedName(std::string& out, std::string_view cp437, std::size_t width) {
  for (const char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  if (width > cp437.size()) out.append(width - cp437.size(), ' ');
}
inline std::string PaddedName(std::string_view cp437, std::size_t width) {
  std::string out;
  AppendPaddedName(out, cp437, width);
  return out;
}
// A number right-aligned in `width` columns.
inline void AppendRightAligned(std::string& out, long long number, std::size_t width) {
  const std::string digits = std::to_string(number);
  if (width > digits.size()) out.append(width - digits.size(), ' ');
  out += digits;
}
inline std::string RightAligned(long long number, std::size_t width) {
  std::string out;
  AppendRightAligned(out, number, width);
  return out;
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

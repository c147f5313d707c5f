// Letter case in the ASCII half of the code page: a to z and A to Z are the
// only bytes with a case; every other byte, the accented letters of 128 and
// above included, is left as it is. The programs fold DOS names, menu keys,
// command tails and sort keys this way.
#pragma once

#include <string>
#include <string_view>

namespace k4 {

// a..z to A..Z, every other byte as it is.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// A..Z to a..z, every other byte as it is.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace k4

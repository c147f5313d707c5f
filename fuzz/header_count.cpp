// The record count of a header, against a second reading of the same rule
// written the other way round: first drop every blank, tab and line feed of
// bytes 2-11, then read an optional sign, the digits that follow and any fraction,
// rounded to the nearest whole number (halves to even). Only
// those ten bytes may matter, and a count outside 16 bits must end the run
// with a message that names the file.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "dbfiles/records.h"
#include "platform/fatal.h"

namespace {

using Header = std::array<std::uint8_t, k4::kHeaderLength>;

std::int64_t ReferenceCount(const Header& header) {
  std::string kept;
  for (int i = 1; i <= 10; ++i) {
    const auto b = header[static_cast<std::size_t>(i)];
    if (b != ' ' && b != '\t' && b != '\n') kept.push_back(static_cast<char>(b));
  }
  std::size_t i = 0;
  const bool negative = !kept.empty() && kept[0] == '-';
  if (!kept.empty() && (kept[0] == '-' || kept[0] == '+')) i = 1;
  std::int64_t value = 0;
  for (; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i) value = value * 10 + (kept[i] - '0');
  if (i < kept.size() && kept[i] == '.') {
    // To the nearest whole number, halves to even: compare the fraction
    // digits with "5" followed by zeros.
    std::string fraction;
    for (++i; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i) fraction.push_back(kept[i]);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (fraction > "5" || (fraction == "5" && value % 2 == 1)) ++value;
  }
  return negative ? -value : value;
}

// The count, or nothing when the header was refused.
std::optional<std::int16_t> Parse(const Header& header, const std::string& file) {
  try {
    return k4::ParseRecordCount(header, file);
  } catch (const k4::ProgramEnd& end) {
    if (end.status() != 1 || std::string(end.what()).find(file) == std::string::npos) {
      std::fprintf(stderr, "refused header without naming %s: %s\n", file.c_str(), end.what());
      std::abort();
    }
    return std::nullopt;
  }
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "header count: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Header header{};
  for (std::size_t i = 0; i < size && i < header.size(); ++i) header[i] = data[i];

  const std::optional<std::int16_t> count = Parse(header, "INDIV2.DAT");
  const std::int64_t reference = ReferenceCount(header);
  const bool fits = reference >= INT16_MIN && reference <= INT16_MAX;
  Require(count.has_value() == fits, "a count was refused or taken against the rule");
  if (count) Require(*count == reference, "the count differs from the rule");

  // Bytes 1 and 12-21 are not interpreted: whatever they hold, the count
  // is the same.
  Header other = header;
  other[0] = static_cast<std::uint8_t>(~other[0]);
  for (std::size_t i = 11; i < other.size(); ++i) other[i] = static_cast<std::uint8_t>(other[i] ^ 0x5A);
  Require(Parse(other, "MARR2.DAT") == count, "a byte outside 2-11 changed the count");
  return 0;
}

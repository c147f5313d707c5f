// The record count of a header, against the second reading of the same rule
// that the damaged-database runs take (damaged_run.h: every blank, tab and
// line feed dropped first, then sign, digits and fraction). Only bytes 2-11
// may matter, and a count outside 16 bits must end the run with a message
// that names the file.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "damaged_run.h"
#include "dbfiles/records.h"
#include "platform/fatal.h"

namespace {

using Header = std::array<std::uint8_t, k4::kHeaderLength>;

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
  const std::int64_t reference = k4::damaged::RuleRecordCount(header);
  const bool fits = k4::damaged::FitsSixteenBits(reference);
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

#include "sample/demo_listed.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/fatal.h"

namespace k4 {
namespace {

// The capitals CP437 has, each above its small letter.
constexpr unsigned char kCp437Capitals[] = {0x80, 0x8E, 0x8F, 0x90, 0x92, 0x99, 0x9A, 0xA5};
constexpr unsigned char kCp437Smalls[] = {0x87, 0x84, 0x86, 0x82, 0x91, 0x94, 0x81, 0xA4};

// The plain letter of each character from U+00C0 to U+017F, a blank where
// there is none: the signs of multiplication and division, thorn, kra, eng,
// the n after an apostrophe and the ligatures (the AE ligature and sharp s
// are CP437's own).
constexpr std::string_view kPlainLetters =
    "AAAAAA CEEEEIIIIDNOOOOO OUUUUY  AAAAAA CEEEEIIIIDNOOOOO OUUUUY Y"
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIII  JJKK LLLLLLLLLLNNNNNN   OOOOOO  "
    "RRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";
static_assert(kPlainLetters.size() == 0x180 - 0xC0);

// The accented letter of CP437 whose glyph is c, if there is one.
std::optional<unsigned char> Cp437ByteOf(char32_t c) {
  const std::optional<std::uint8_t> byte = UnicodeToCp437(c);
  if (!byte || *byte < 0x80 || !IsCp437Letter(*byte) || Cp437ToUnicode(*byte) != c) return std::nullopt;
  return *byte;
}

// The byte a character of a name is stored as; none for a character that a
// name cannot hold.
std::optional<char> StoredByte(char32_t c) {
  if (c >= U'a' && c <= U'z') return static_cast<char>(c - U'a' + U'A');
  if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
  if (c == U'\u2018' || c == U'\u2019') return '\'';
  if (c < 0xC0 || c >= 0x180) return std::nullopt;
  const bool pair = c != 0xD7 && c != 0xF7 && c != 0xDF && c != 0xFF && c < 0x100;
  const char32_t capital = pair && c >= 0xE0 ? c - 0x20 : c;
  const char32_t small = pair && c < 0xE0 ? c + 0x20 : c;
  for (const char32_t form : {capital, c, small}) {
    if (const auto byte = Cp437ByteOf(form)) return static_cast<char>(*byte);
  }
  const char plain = kPlainLetters[c - 0xC0];
  if (plain == ' ') return std::nullopt;
  return plain;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

constexpr std::string_view kKindWords[kNameKinds] = {"surname", "given", "place", "other"};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A letter's small and capital forms in CP437, or the byte itself where
// CP437 has no such form.
char Small(char c) {
  if (c >= 'A' && c <= 'Z') return AsciiLower(c);
  for (std::size_t i = 0; i < std::size(kCp437Capitals); ++i) {
    if (static_cast<unsigned char>(c) == kCp437Capitals[i]) return static_cast<char>(kCp437Smalls[i]);
  }
  return c;
}
char Capital(char c) {
  if (c >= 'a' && c <= 'z') return AsciiUpper(c);
  for (std::size_t i = 0; i < std::size(kCp437Smalls); ++i) {
    if (static_cast<unsigned char>(c) == kCp437Smalls[i]) return static_cast<char>(kCp437Capitals[i]);
  }
  return c;
}
bool IsLetter(char c) { return IsCp437Letter(static_cast<std::uint8_t>(c)); }

// The name typed with the shift key as a typist uses it: each word's first
// letter a capital, the rest small (O'Brien, Mary Ann, Mcdonald).
std::string CaseVariant(std::string text) {
  bool wordStart = true;
  for (char& c : text) {
    if (!IsLetter(c)) {
      wordStart = true;
      continue;
    }
    c = wordStart ? Capital(c) : Small(c);
    wordStart = false;
  }
  return text;
}

// The name with a blank or a punctuation mark put in, dropped or replaced:
// O BRIEN or OBRIEN for O'BRIEN, MARYANN for MARY ANN, ST JOHN for ST. JOHN,
// MC DONALD for MCDONALD, or a blank typed after the name.
std::string SpacingVariant(const std::string& text, DemoRandom& random) {
  std::vector<std::string> choices;
  auto without = [&](std::size_t i) { return text.substr(0, i) + text.substr(i + 1); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' || c == '-') {
      choices.push_back(without(i));
      choices.push_back(text.substr(0, i) + ' ' + text.substr(i + 1));
    } else if (c == '.') {
      choices.push_back(without(i));
    } else if (c == ' ' && i > 0 && i + 1 < text.size() && text[i + 1] != ' ' && text[i - 1] != ' ') {
      choices.push_back(without(i));
    }
  }
  if (text.size() >= 5 && text.starts_with("MC") && IsAsciiLetter(text[2])) choices.push_back("MC " + text.substr(2));
  if (text.size() < kDemoNameLength) choices.push_back(text + ' ');
  if (choices.empty()) return text;
  return choices[random.Below(choices.size())];
}

std::string TypingVariant(const std::string& text, DemoRandom& random) {
  const double x = random.Real();
  if (x < 0.25) return CaseVariant(text);
  if (x < 0.5) return SpacingVariant(text, random);
  return MisspellName(text, random);
}

}  // namespace

std::vector<ListedName> ParseNameList(std::string_view text, const std::string& source) {
  std::vector<ListedName> names;
  std::unordered_set<std::string> seen;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    const auto fail = [&](const std::string& why) {
      throw ProgramEnd(kExitRefused, "demo: " + source + " line " + std::to_string(number) + ": " + why);
    };
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (Trimmed(line).empty() || Trimmed(line).starts_with('#')) continue;
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) fail("a line is kind,name");
    const std::string_view word = Trimmed(line.substr(0, comma));
    const std::string_view name = Trimmed(line.substr(comma + 1));
    const auto kind = std::find(std::begin(kKindWords), std::end(kKindWords), word);
    if (kind == std::end(kKindWords)) {
      fail("the kind is surname, given, place or other, not '" + std::string(word) + "'");
    }
    if (name.empty()) fail("the name is empty");
    std::string stored;
    for (std::size_t at = 0; at < name.size();) {
      std::size_t length = 0;
      const char32_t c = DecodeUtf8(name.substr(at), length);
      if (IsMalformedUtf8(c, length)) fail("the name is not UTF-8 text");
      at += length;
      const auto byte = StoredByte(c);
      if (!byte) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        fail("'" + std::string(name) + "' holds " + code + ", which a name cannot hold");
      }
      stored += *byte;
    }
    if (stored.size() > kDemoNameLength) stored.resize(kDemoNameLength);
    if (seen.insert(stored).second) names.push_back({static_cast<NameKind>(kind - std::begin(kKindWords)), stored});
  }
  return names;
}

std::vector<DemoName> MakeListedDemoNames(const std::vector<ListedName>& list, int count, DemoRandom& random) {
  std::vector<DemoName> names;
  if (count <= 0) return names;
  const auto total = static_cast<std::size_t>(count);
  constexpr auto kPer = static_cast<std::size_t>(kListedNamesPerVariant);
  const std::size_t listed = std::min(list.size(), total - total / (kPer + 1));
  const std::size_t variants = std::min(listed / kPer, total - listed);
  names.reserve(listed + variants);
  std::array<std::size_t, kNameKinds> ofKind{}, seenOfKind{};
  for (std::size_t i = 0; i < listed; ++i) ++ofKind[static_cast<std::size_t>(list[i].kind)];
  for (std::size_t i = 0; i < listed; ++i) {
    const auto kind = static_cast<std::size_t>(list[i].kind);
    const std::size_t place = seenOfKind[kind]++, of = ofKind[kind];
    const int rank = place < std::max<std::size_t>(1, of / 20) ? 0 : place >= of - of / 4 ? 2 : 1;
    names.push_back({list[i].text, list[i].kind, rank, {}});
  }
  std::unordered_set<std::string> seen;
  for (const DemoName& name : names) seen.insert(name.text);
  // A slip that gives a name already there is no variant, and one past 17
  // characters would be cut into a second change: draw again, a bounded
  // number of times.
  for (std::size_t tries = 0; names.size() < listed + variants && tries < 20 * variants; ++tries) {
    const DemoName base = names[random.Skewed(listed)];
    std::string text = TypingVariant(base.text, random);
    if (text.size() > kDemoNameLength || !seen.insert(text).second) continue;
    names.push_back({std::move(text), base.kind, 2, base.text});
  }
  return names;
}

}  // namespace k4

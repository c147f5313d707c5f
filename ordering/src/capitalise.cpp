// The standard capitalisation every loaded name is given: a capital at the
// start of each word, the small words "or" and "of" and the particle "de" in
// lower case, capitals after punctuation and in Mc and Mac names. Only the
// letters A to Z and a to z change; the code page's accented letters
// (128 to 255) stay as they are.
//
// Every name of every run passes through here, so the name is handled eight
// characters at a time, each eight read and written once: first every
// letter small, then a capital wherever a rule asks for one. Seen so, each
// rule only decides whether the letter at one place becomes a capital: the
// small words "or" and "of", the possessive 's and the particle "de" are
// just the base form left as it is. The word-start rules are looked at only
// at the few places that follow a blank, an apostrophe or a punctuation
// mark.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ordering/ordering.h"

namespace k4 {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x80 * kOnes;  // one bit per character, as masks below use
constexpr std::uint64_t kBlanks = ' ' * kOnes;

// Whether c is the letter `small` in either case. A letter's two forms
// differ only in the 0x20 bit, and no other byte gives a small letter when
// that bit is set, so this is exact for letters.
bool IsLetter(char c, char small) {
  return (static_cast<unsigned char>(c) | 0x20u) == static_cast<unsigned char>(small);
}

// Up to eight characters as one number, the first lowest, so that the
// lowest set byte of a mask is the leftmost place in the name. Load reads
// the n characters and nothing outside them, and fills the rest of the
// eight with blanks, as a name ends; Store writes back only the n.
template <typename Word>
Word LoadWhole(const char* at) {
  Word x;
  std::memcpy(&x, at, sizeof x);
  if constexpr (std::endian::native == std::endian::big && sizeof x == 8) x = __builtin_bswap64(x);
  if constexpr (std::endian::native == std::endian::big && sizeof x == 4) x = __builtin_bswap32(x);
  return x;
}
template <typename Word>
void StoreWhole(char* at, Word x) {
  if constexpr (std::endian::native == std::endian::big && sizeof x == 8) x = __builtin_bswap64(x);
  if constexpr (std::endian::native == std::endian::big && sizeof x == 4) x = __builtin_bswap32(x);
  std::memcpy(at, &x, sizeof x);
}
// Inlined: a call for the last few characters of each name costs more
// than the work.
[[gnu::always_inline]] inline std::uint64_t Load(const char* at, std::size_t n) {
  if (n >= 8) return LoadWhole<std::uint64_t>(at);
  const std::uint64_t blanks = kBlanks << 8 * n;
  if (n >= 4) {
    // Two groups of four that overlap; the bytes they share are the same.
    return LoadWhole<std::uint32_t>(at) | std::uint64_t{LoadWhole<std::uint32_t>(at + n - 4)} << 8 * (n - 4) | blanks;
  }
  auto byte = [at](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])} << 8 * i; };
  return n == 0 ? blanks : byte(0) | byte(n / 2) | byte(n - 1) | blanks;
}
[[gnu::always_inline]] inline void Store(char* at, std::size_t n, std::uint64_t x) {
  if (n >= 8) {
    StoreWhole(at, x);
  } else if (n >= 4) {
    StoreWhole(at, static_cast<std::uint32_t>(x));
    StoreWhole(at + n - 4, static_cast<std::uint32_t>(x >> 8 * (n - 4)));
  } else if (n > 0) {
    at[0] = static_cast<char>(x);
    at[n / 2] = static_cast<char>(x >> 8 * (n / 2));
    at[n - 1] = static_cast<char>(x >> 8 * (n - 1));
  }
}

// The high bit of every character of x that is a letter, A to Z or a to z.
// Setting 0x20 makes the letters exactly the bytes from a to z; no sum
// carries into the next byte, as each byte's high bit is cleared first, and
// bytes of 128 on are then ruled out by their own high bit.
std::uint64_t LetterBits(std::uint64_t x) {
  const std::uint64_t low7 = (x | 0x20 * kOnes) & ~kHighBits;
  const std::uint64_t fromA = low7 + (0x80 - 'a') * kOnes;
  const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
  return fromA & ~pastZ & ~x & kHighBits;
}

// The high bit of every character of x that is not a blank.
std::uint64_t NotBlankBits(std::uint64_t x) {
  const std::uint64_t d = x ^ kBlanks;
  return (((d & ~kHighBits) + ~kHighBits) | d) & kHighBits;
}

// The high bit of the character at place i of eight, and those of the
// first `count` characters (count 1 to 8).
constexpr std::uint64_t Place(std::size_t i) { return std::uint64_t{0x80} << 8 * i; }
constexpr std::uint64_t FirstPlaces(std::size_t count) { return kHighBits >> 8 * (8 - count); }

// What a character says about the place after it: nothing, a blank, an
// apostrophe, or punctuation after which a word starts.
enum : unsigned char { kInWord, kBlank, kApostrophe, kWordMark };
struct CharacterKinds {
  constexpr CharacterKinds() {
    for (const char mark : std::string_view(",()?][.\"-/")) kind[static_cast<unsigned char>(mark)] = kWordMark;
    kind[static_cast<unsigned char>(' ')] = kBlank;
    kind[static_cast<unsigned char>('\'')] = kApostrophe;
  }
  unsigned char kind[256] = {};
};
constexpr CharacterKinds kKinds;

// Whether the word-start rules put a capital after text[i]; i + 1 is inside
// the `length` on entry. The tests ignore letter case, so they hold on the
// name as it came.
bool CapitalAfter(const char* text, std::size_t length, std::size_t i) {
  const std::size_t p = i + 1;
  const unsigned char kind = kKinds.kind[static_cast<unsigned char>(text[i])];
  if (kind == kApostrophe) {
    // O'Brien, but the possessive 's stays small; fewer than two
    // characters after it change nothing.
    return p + 1 < length && !(IsLetter(text[p], 's') && text[p + 1] == ' ');
  }
  // After a blank, except the connecting words "or" and "of" inside the
  // name (the o tested first: it is the rare one).
  if (IsLetter(text[p], 'o') && kind == kBlank && p + 3 <= length &&
      (IsLetter(text[p + 1], 'r') || IsLetter(text[p + 1], 'f')) && text[p + 2] == ' ') {
    return false;
  }
  return kind != kInWord;
}

// A few characters as one number, as Load gives them. Or-ing in a fold
// mask sets 0x20 in the bytes compared as letters of either case.
constexpr std::uint32_t Chars(std::string_view part) {
  std::uint32_t x = 0;
  for (std::size_t i = 0; i < part.size(); ++i) x |= std::uint32_t{static_cast<unsigned char>(part[i])} << 8 * i;
  return x;
}
constexpr std::uint32_t kFoldFirstTwo = 0x002020;
constexpr std::uint32_t kFoldFirstThree = 0x202020;

// The rules that look at the name as a whole and at its first characters,
// as places of the first eight whose letters become capitals, and whether
// the name begins with the particle de. Their tests ignore case where they
// compare letters, so the name as it came will do; past the end of a short
// name the first eight hold blanks, which the length tests leave aside.
// Taken in the order of the rules, no later rule makes small a letter that
// an earlier one made a capital (the word rules never reach the first
// character, nor the third or fourth of a Mc or Mac name), so the capitals
// of all of them can simply be gathered; de comes last, as it always did.
struct StartOfName {
  std::uint64_t capitals = 0;
  bool particleDe = false;
};
StartOfName RulesOfTheStart(std::uint64_t firstEight, std::size_t length) {
  const auto head = static_cast<std::uint32_t>(firstEight & 0xFFFFFF);
  const std::uint32_t two = (head | kFoldFirstTwo) & 0xFFFF, three = head | kFoldFirstThree;
  StartOfName start;
  // Base form: a capital first letter. One- and two-letter names are often
  // initials or codes and keep their case.
  if (length > 2) start.capitals = Place(0);
  // Names that are a regnal number or a country code as a whole.
  if ((length == 3 && (three == Chars("iii") || three == Chars("usa"))) || (length == 2 && two == Chars("iv"))) {
    start.capitals = FirstPlaces(length);
  }
  // McDonald, MacKay (and so every name beginning with Mac).
  if (length > 2 && two == Chars("mc")) start.capitals |= Place(2);
  if (length > 3 && three == Chars("mac")) start.capitals |= Place(3);
  start.particleDe = length > 3 && (head | kFoldFirstTwo) == Chars("de ");
  return start;
}

}  // namespace

std::size_t CapitaliseNameText(char* text, std::size_t length) {
  // Every position test uses the length on entry: only the trailing blanks
  // go, and last.
  const bool baseForm = length > 2;
  // Each eight is read before the eight before it is written, so that the
  // rules see the name as it came, and whether the last place of each
  // eight is followed by a blank is known without a test of its own.
  std::uint64_t x = Load(text, length < 8 ? length : 8), notBlank = NotBlankBits(x);
  const StartOfName start = RulesOfTheStart(x, length);

  std::size_t end = 0;  // after the last character that is not a blank
  // Capitals at places of the next eight: the start of the name's, then
  // those the word rules carry over.
  std::uint64_t capitals = start.capitals;
  auto count = [length](std::size_t at) { return length - at < 8 ? length - at : 8; };
  for (std::size_t at = 0; at < length; at += 8) {
    const std::uint64_t next = at + 8 < length ? Load(text + at + 8, count(at + 8)) : kBlanks;
    const std::uint64_t letters = LetterBits(x), nextNotBlank = NotBlankBits(next);
    std::uint64_t capitalsHere = capitals;
    capitals = 0;

    // The places where a word may start: after a byte below 128 that is
    // not a letter (the table sorts out digits and the like). A rule
    // changes nothing before a blank, so those are left out, and with them
    // the blanks that end the name and its last character.
    std::uint64_t wordStarts = ~(letters | x) & kHighBits & (notBlank >> 8 | nextNotBlank << 56);
    for (; wordStarts != 0; wordStarts &= wordStarts - 1) {
      const std::uint64_t place = wordStarts & -wordStarts;
      const std::uint64_t capital = CapitalAfter(text, length, at + std::countr_zero(place) / 8) ? place : 0;
      capitalsHere |= capital << 8;  // the place after it, in these eight
      capitals |= capital >> 56;     // or the first of the next
    }

    // Base form (every letter small: 0x20 onto it), then the capitals
    // (0x20 off again).
    std::uint64_t y = baseForm ? x | letters >> 2 : x;
    y &= ~((letters & capitalsHere) >> 2);
    Store(text + at, count(at), y);
    // Without a branch: which eight hold the last character that is not a
    // blank differs from name to name.
    const std::size_t last = at + std::bit_width(notBlank) / 8;
    const std::size_t keep = notBlank != 0 ? ~std::size_t{0} : 0;
    end = (last & keep) | (end & ~keep);
    x = next;
    notBlank = nextNotBlank;
  }
  // The particle de at the start: de La Cruz.
  if (start.particleDe) {
    text[0] = 'd';
    text[1] = 'e';
  }
  return end;
}

void CapitaliseName(std::string& name) { name.resize(CapitaliseNameText(name.data(), name.size())); }

}  // namespace k4

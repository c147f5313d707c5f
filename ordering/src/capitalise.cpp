// The standard capitalisation every loaded name is given: a capital at the
// start of each word, the small words "or" and "of" and the particle "de" in
// lower case, capitals after punctuation and in Mc and Mac names. Only the
// letters A to Z and a to z change; the code page's accented letters
// (128 to 255) stay as they are.
//
// Every name of every run passes through here, so the text is handled eight
// bytes at a time where it can be: the base form is a few sums per eight
// bytes, and the word-start rules run only at the few places that follow a
// blank, an apostrophe or a punctuation mark.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ordering/ordering.h"

namespace k4 {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether c is the letter `small` in either case. A letter's two forms
// differ only in the 0x20 bit, and no other byte gives a small letter when
// that bit is set, so this is exact for letters.
bool IsLetter(char c, char small) { return (static_cast<unsigned char>(c) | 0x20u) == static_cast<unsigned char>(small); }

// Up to eight bytes of text as one number, the first byte lowest, so that
// the lowest set byte of a mask is the leftmost place in the name; bytes
// past `n` read as 0. Never reads or writes outside the n bytes.
template <typename Word>
Word LoadWhole(const char* at) {
  Word x;
  std::memcpy(&x, at, sizeof x);
  if constexpr (std::endian::native == std::endian::big && sizeof x == 8) x = __builtin_bswap64(x);
  if constexpr (std::endian::native == std::endian::big && sizeof x == 4) x = __builtin_bswap32(x);
  return x;
}
std::uint64_t Load(const char* at, std::size_t n) {
  if (n == 8) return LoadWhole<std::uint64_t>(at);
  if (n >= 4) {
    // Two groups of four that overlap; the bytes they share are the same.
    return LoadWhole<std::uint32_t>(at) | std::uint64_t{LoadWhole<std::uint32_t>(at + n - 4)} << 8 * (n - 4);
  }
  auto byte = [at](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])} << 8 * i; };
  return n == 0 ? 0 : byte(0) | byte(n / 2) | byte(n - 1);
}
void Store(char* at, std::size_t n, std::uint64_t x) {
  if (n == 8) {
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    std::memcpy(at, &x, 8);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) at[i] = static_cast<char>(x >> 8 * i);
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x80 * kOnes;
constexpr std::uint64_t kBlanks = ' ' * kOnes;

// The high bit of every byte of x that holds a letter from `first` to
// `last`. No sum carries into the next byte: each byte's high bit is
// cleared first; bytes of 128 on are then ruled out by their own high bit.
std::uint64_t LetterBits(std::uint64_t x, char first, char last) {
  const std::uint64_t low7 = x & ~kHighBits;
  const std::uint64_t fromFirst = low7 + (0x80 - static_cast<unsigned char>(first)) * kOnes;
  const std::uint64_t pastLast = low7 + (0x80 - static_cast<unsigned char>(last) - 1) * kOnes;
  return fromFirst & ~pastLast & ~x & kHighBits;
}

// The high bit of every byte of x that is not 0.
std::uint64_t NonZeroBits(std::uint64_t x) { return (((x & ~kHighBits) + ~kHighBits) | x) & kHighBits; }

// The base form of eight characters: every capital made small (0x20 onto
// it), then, at the start of the name, the first letter a capital again.
std::uint64_t BaseForm(std::uint64_t x, bool nameStart) {
  x |= LetterBits(x, 'A', 'Z') >> 2;
  if (nameStart) x &= ~((LetterBits(x, 'a', 'z') & 0x80) >> 2);
  return x;
}

// The high bit of every byte that may start the next word: any byte below
// 128 that is not a letter (the letters, with 0x20 set, are exactly the
// bytes that land in a to z). The table below then sorts out digits and the
// like; names are mostly letters, so most words have no bit at all.
std::uint64_t WordStartBits(std::uint64_t x) {
  return ~(LetterBits(x | 0x20 * kOnes, 'a', 'z') | x) & kHighBits;
}

// The high bits of the first `count` bytes (all eight from 8 on).
std::uint64_t FirstBytes(std::size_t count) {
  return count >= 8 ? kHighBits : kHighBits & ((std::uint64_t{1} << 8 * count) - 1);
}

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

// The word-start rules for the place after text[i]; `length` is the length
// on entry, and i + 1 is inside it. The rules only change letters and their
// tests ignore letter case, so no rule sees what another has done and the
// places can be visited in any order.
void StartWordAfter(char* text, std::size_t length, std::size_t i) {
  const std::size_t p = i + 1;
  switch (kKinds.kind[static_cast<unsigned char>(text[i])]) {
    case kInWord:
      return;
    case kBlank:
      // Except the connecting words "or" and "of" inside the name.
      if (p + 3 <= length && IsLetter(text[p], 'o') && (IsLetter(text[p + 1], 'r') || IsLetter(text[p + 1], 'f')) &&
          text[p + 2] == ' ') {
        text[p] = 'o';
        text[p + 1] = Lower(text[p + 1]);
      } else {
        text[p] = Upper(text[p]);
      }
      return;
    case kApostrophe:
      // O'Brien, but the possessive 's stays small; fewer than two
      // characters after it change nothing.
      if (p + 1 >= length) return;
      text[p] = (IsLetter(text[p], 's') && text[p + 1] == ' ') ? 's' : Upper(text[p]);
      return;
    default:
      text[p] = Upper(text[p]);
      return;
  }
}

// The rules at every word start marked in `bits` (high bits of the eight
// bytes from text[at]).
void StartWordsAt(char* text, std::size_t length, std::size_t at, std::uint64_t bits) {
  for (; bits != 0; bits &= bits - 1) StartWordAfter(text, length, at + std::countr_zero(bits) / 8);
}

// The name's length without its trailing blanks: eight characters at a
// time while they are all blanks, then the last one that is not.
std::size_t WithoutTrailingBlanks(const char* text, std::size_t length) {
  for (; length >= 8; length -= 8) {
    const std::uint64_t notBlank = NonZeroBits(LoadWhole<std::uint64_t>(text + length - 8) ^ kBlanks);
    if (notBlank != 0) return length - 8 + std::bit_width(notBlank) / 8;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// A few characters as one number, the first lowest, as Load gives them.
// Or-ing in a fold mask sets 0x20 in the bytes compared as letters of
// either case.
constexpr std::uint32_t Chars(std::string_view part) {
  std::uint32_t x = 0;
  for (std::size_t i = 0; i < part.size(); ++i) x |= std::uint32_t{static_cast<unsigned char>(part[i])} << 8 * i;
  return x;
}
constexpr std::uint32_t kFoldFirstTwo = 0x002020;
constexpr std::uint32_t kFoldFirstThree = 0x202020;

}  // namespace

std::size_t CapitaliseNameText(char* text, std::size_t length) {
  // Every position test uses the length on entry: only the trailing blanks
  // go, and last. No rule changes a blank, so nothing from the trailing
  // blanks on can change, and the pass below stops before them.
  const std::size_t end = WithoutTrailingBlanks(text, length);

  // The tests of the first characters ignore case where they compare
  // letters, so they can be made on the name as it came; the rules that
  // use them come at the end.
  const auto head = static_cast<std::uint32_t>(Load(text, length < 3 ? length : 3));

  // One pass over the name eight characters at a time. Base form: capital
  // first letter, the rest small; one- and two-letter names are often
  // initials or codes and keep their case. A word starts after a blank,
  // after punctuation and after an apostrophe: those places of each eight
  // are marked, and their rules run once the next eight have their base
  // form, since a rule may change the first two characters there.
  const bool baseForm = length > 2;
  std::size_t markedAt = 0;
  std::uint64_t marked = 0;
  for (std::size_t at = 0; at < end; at += 8) {
    const std::size_t n = end - at < 8 ? end - at : 8;
    const std::uint64_t x = Load(text + at, n);
    if (baseForm) Store(text + at, n, BaseForm(x, at == 0));
    StartWordsAt(text, length, markedAt, marked);
    // Only characters with one after them inside the text start a word.
    markedAt = at;
    marked = WordStartBits(x) & FirstBytes(end - 1 - at);
  }
  StartWordsAt(text, length, markedAt, marked);

  // Names that are a regnal number or a country code as a whole (such a
  // name has no place where a word starts, so this may follow those rules).
  if (length == 3 && (head | kFoldFirstThree) == Chars("iii")) std::memcpy(text, "III", 3);
  if (length == 3 && (head | kFoldFirstThree) == Chars("usa")) std::memcpy(text, "USA", 3);
  if (length == 2 && (head | kFoldFirstTwo) == Chars("iv")) std::memcpy(text, "IV", 2);

  // McDonald, MacKay (and so every name beginning with Mac).
  if (length > 2 && ((head | kFoldFirstTwo) & 0xFFFF) == Chars("mc")) text[2] = Upper(text[2]);
  if (length > 3 && (head | kFoldFirstThree) == Chars("mac")) text[3] = Upper(text[3]);
  // The particle de at the start: de La Cruz.
  if (length > 3 && (head | kFoldFirstTwo) == Chars("de ")) {
    text[0] = 'd';
    text[1] = 'e';
  }

  return end;
}

void CapitaliseName(std::string& name) { name.resize(CapitaliseNameText(name.data(), name.size())); }

}  // namespace k4

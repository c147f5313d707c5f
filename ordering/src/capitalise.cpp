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

// Eight bytes of text as one number, the first byte lowest, so that the
// lowest set byte of a mask is the leftmost place in the name.
std::uint64_t Load8(const char* at) {
  std::uint64_t x;
  std::memcpy(&x, at, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}
void Store8(char* at, std::uint64_t x) {
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  std::memcpy(at, &x, sizeof x);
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

// Eight bytes with A to Z made small: 0x20 onto each capital.
std::uint64_t LowerWord(std::uint64_t x) { return x | (LetterBits(x, 'A', 'Z') >> 2); }

// The high bit of every byte that may start the next word: any byte below
// 128 that is not a letter (the letters, with 0x20 set, are exactly the
// bytes that land in a to z). The table below then sorts out digits and the
// like; names are mostly letters, so most words have no bit at all.
std::uint64_t WordStartBits(std::uint64_t x) {
  return ~(LetterBits(x | 0x20 * kOnes, 'a', 'z') | x) & kHighBits;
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

// The name's length without its trailing blanks, eight blanks at a time
// while there are that many.
std::size_t WithoutTrailingBlanks(const char* text, std::size_t length) {
  while (length >= 8 && Load8(text + length - 8) == kBlanks) length -= 8;
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// The first three characters (the name must hold them) as one number, the
// first lowest; `fold` sets 0x20 in the bytes that are compared as letters
// of either case.
constexpr std::uint32_t Head3(const char* text, std::uint32_t fold = 0) {
  return (static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[1]) << 8 |
          static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16) |
         fold;
}
constexpr std::uint32_t kFoldLetters2 = 0x002020;
constexpr std::uint32_t kFoldLetters3 = 0x202020;

}  // namespace

std::size_t CapitaliseNameText(char* text, std::size_t length) {
  // Every position test uses the length on entry: only the trailing blanks
  // go, and last. No rule changes a blank, so nothing after the last
  // character that is not a blank can change, and the passes below stop
  // there.
  const std::size_t end = WithoutTrailingBlanks(text, length);

  // Base form: capital first letter, the rest small. One- and two-letter
  // names are often initials or codes and keep their case.
  if (length > 2) {
    if (end >= 8) {
      // The last eight characters are read before anything is written and
      // written last, over the words before them: lowering twice is the
      // same as once.
      const std::uint64_t last = LowerWord(Load8(text + end - 8));
      for (std::size_t at = 0; at + 8 < end; at += 8) Store8(text + at, LowerWord(Load8(text + at)));
      Store8(text + end - 8, last);
    } else {
      for (std::size_t i = 0; i < end; ++i) text[i] = Lower(text[i]);
    }
    text[0] = Upper(text[0]);
  }

  // Names that are a regnal number or a country code as a whole.
  if (length == 3) {
    const std::uint32_t name = Head3(text, kFoldLetters3);
    if (name == Head3("iii")) std::memcpy(text, "III", 3);
    if (name == Head3("usa")) std::memcpy(text, "USA", 3);
  } else if (length == 2 && IsLetter(text[0], 'i') && IsLetter(text[1], 'v')) {
    std::memcpy(text, "IV", 2);
  }

  // A word starts after a blank, after punctuation and after an apostrophe:
  // the places are those after characters 0 to end - 2, found eight at a
  // time; the last eight again if the count is not a multiple of eight,
  // those already seen left out.
  const std::size_t places = end > 0 ? end - 1 : 0;
  if (places < 8) {
    for (std::size_t i = 0; i < places; ++i) StartWordAfter(text, length, i);
  } else {
    std::size_t at = 0;
    for (; at + 8 <= places; at += 8) StartWordsAt(text, length, at, WordStartBits(Load8(text + at)));
    if (at < places) {
      const std::size_t from = places - 8;
      StartWordsAt(text, length, from, WordStartBits(Load8(text + from)) & (~0ull << 8 * (at - from)));
    }
  }

  if (length > 2) {
    // The word rules touched the first three characters only in case, and
    // the tests below ignore case where they compare letters.
    const std::uint32_t head = Head3(text);
    // McDonald, MacKay (and so every name beginning with Mac).
    if (((head | kFoldLetters2) & 0xFFFF) == (Head3("mc ") & 0xFFFF)) text[2] = Upper(text[2]);
    if (length > 3 && (head | kFoldLetters3) == Head3("mac")) text[3] = Upper(text[3]);
    // The particle de at the start: de La Cruz.
    if (length > 3 && (head | kFoldLetters2) == Head3("de ")) {
      text[0] = 'd';
      text[1] = 'e';
    }
  }

  return end;
}

void CapitaliseName(std::string& name) { name.resize(CapitaliseNameText(name.data(), name.size())); }

}  // namespace k4

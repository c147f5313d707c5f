// The shapes of the slips of typing and copying that turn one spelling of a
// name into another, and the endings that make another form of a name
// instead. Both work on texts of capital letters A to Z (see FoldedName).
#pragma once

#include <string>
#include <string_view>

namespace k4 {

enum class SlipShape {
  kNone,          // the texts are not one or two such slips apart
  kDoubled,       // a letter doubled (Mathhew for Mathew)
  kUndoubled,     // a doubled letter written once (Mathew for Matthew)
  kSwapped,       // two neighbouring letters swapped
  kKeyboard,      // a letter changed to its neighbour on the keyboard
  kDropped,       // a letter inside the word left out
  kInserted,      // a letter put in beside a key next to it
  kFirstSound,    // a first letter of the same sound: C/K, I/J, V/W
  kFirstKey,      // a first letter changed to its neighbour on the keyboard
  kLastLetter,    // a last letter left out or put on
  kVowel,         // one vowel for another
  kChanged,       // any other letter changed, put in or left out
  kFirstChanged,  // another first letter
  kTwoSlips,      // two of the above
};

struct SlipFound {
  SlipShape shape = SlipShape::kNone;
  SlipShape second = SlipShape::kNone;  // for kTwoSlips
};

// How `variant` could be a slip for `target`: one edit (a swap of
// neighbours counting one) classified, or, when `two` is set, two of them.
SlipFound SlipBetween(std::string_view variant, std::string_view target, bool two = true);

// "two letters swapped" and the like, for the reasons shown.
std::string SlipWords(const SlipFound& slip);

// Whether the two differ by an ending that makes another form of a name: a
// final A, E, O, S or Y added, or a final letter changed where either of
// them is A, E, O or S (Johann and Johanna, Steven and Stevens, Louise and
// Louisa, Andrew and Andrea, Jamesy and James).
bool NameFormEnding(std::string_view a, std::string_view b);

// Whether two capital letters are neighbours on a typewriter keyboard.
bool KeyboardNeighbours(char a, char b);

}  // namespace k4

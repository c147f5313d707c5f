// The databases the evaluation of similar runs on: real names from the
// known-name lists, used in the slots of their kind as a family file uses
// them, with slips of the pen put in at known places and look-alike real
// names beside them, and the truth of each name kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace k4::eval {

enum class Role { kSurname, kGiven, kPlace };

// A real name list: folded capitals, most frequent first where the source
// ranks them.
struct RealList {
  Role role;
  std::vector<std::string> names;
};

// The kinds of slip, as the report lists them.
enum class Slip { kCase, kBlanks, kDropped, kDoubled, kUndoubled, kInserted, kKeyboard, kVowel, kTransposed,
                  kTwoEdits, kFirstLetter, kNone };
constexpr int kSlipKinds = 11;
const char* SlipWord(Slip slip);
// 0: 3-4 letters, 1: 5-7, 2: 8 and more.
int LengthClass(const std::string& text);
const char* LengthWord(int lengthClass);

struct EvalName {
  std::string stored;  // as NAME2.DAT holds it
  int entity = 0;      // names of one entity are one name; a slip takes its original's
  Slip slip = Slip::kNone;
  int lengthClass = 0;  // of the original, for a slip
};

struct EvalDatabase {
  testkit::DatabaseSpec records;
  std::vector<EvalName> names;  // name k is names[k - 1]
};

// Whether a name belongs to the half of the lists that is tuned on (the
// other is reported on): by a hash of its text, so a name is in one half
// in every list and every run.
bool TuningHalf(const std::string& name);

// A database of about 1,300 names drawn from one half of the lists.
EvalDatabase MakeEvalDatabase(const std::vector<RealList>& lists, bool tuning, std::uint64_t seed);

// The slip of each kind applied to a name in capitals, or empty when the
// kind does not fit it (no doubled letter to undouble, too short).
std::string ApplySlip(const std::string& name, Slip slip, std::uint64_t seed);

}  // namespace k4::eval

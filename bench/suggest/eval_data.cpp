/*
 * Builds the made-up databases the evaluation runs on and keeps the truth of each name beside
 * them. MakeEvalDatabase takes names from one half of the lists, fills the records' slots by
 * weighted draws, finds slots for names left unused, and only then writes slips through ApplySlip,
 * as it must know by then where each original stands. Names go by number from 1: number n is
 * db.names[n - 1], and db.records.names is filled in the same order. One seeded generator drives
 * the build, so a draw added or moved changes what follows it.
 */
#include "eval_data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "baselines.h"
#include "kestrl4/fnv.h"
#include "sample/random.h"

namespace k4::eval {
namespace {

// In the order of Slip, whose value SlipWord uses as the index. kNone lies past the last word and
// must not be passed there.
const char* const kSlipWords[] = {"case", "blanks", "dropped", "doubled", "undoubled", "inserted",
                                  "keyboard", "vowel", "transposed", "two edits", "first letter"};

// Y counts as a vowel, but the vowel slip puts in only A, E, I, O or U: a Y can be replaced, not
// brought in.
bool IsVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y'; }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The neighbours of each letter on a QWERTY keyboard.
std::string Neighbours(char c) {
  static const char* const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  std::string out;
  for (int r = 0; r < 3; ++r) {
    const std::string row = rows[r];
    const auto at = row.find(c);
    if (at == std::string::npos) continue;
    if (at > 0) out += row[at - 1];
    if (at + 1 < row.size()) out += row[at + 1];
    for (const int other : {r - 1, r + 1}) {
      if (other < 0 || other > 2) continue;
      const std::string near = rows[other];
      // Rows are offset by about half a key: the keys at and before.
      for (const std::size_t k : {at, at == 0 ? std::string::npos : at - 1, at + 1}) {
        // From the row above come the keys at and after this one, from the row below those at and
        // before. G, at 4, gets F and H from its own row, T and Y from above, B and V from below.
        // The size test also drops npos, which means there is no key before the first.
        if (k < near.size() && (other < r ? k >= at : k <= at)) out += near[k];
      }
    }
  }
  // Empty for a character in no row, such as a blank or a lower-case letter; test for that before
  // drawing from it.
  return out;
}

// Inner positions of letters: not the first.
std::vector<std::size_t> InnerLetters(const std::string& s) {
  std::vector<std::size_t> at;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (IsLetter(s[i])) at.push_back(i);
  }
  return at;
}

// Gives s with one slip, or "" when the kind finds nothing to work on. The position i is drawn
// whatever the kind, though some kinds then choose their own. A text with no letter after its
// first character is refused at once, so s[0] exists for the cases below.
std::string OneEdit(const std::string& s, Slip slip, DemoRandom& random) {
  const std::vector<std::size_t> inner = InnerLetters(s);
  if (inner.empty()) return "";
  const std::size_t i = inner[random.Below(inner.size())];
  std::string t = s;
  switch (slip) {
    case Slip::kCase: {
      // Capitals kept only where a clerk would: the word starts.
      for (std::size_t k = 1; k < t.size(); ++k) {
        // Only a blank starts a new word: ST. JOHN becomes St. John, but KARA-LYNN becomes
        // Kara-lynn.
        if (IsLetter(t[k]) && t[k - 1] != ' ') t[k] = static_cast<char>(t[k] - 'A' + 'a');
      }
      if (t.size() > 3 && random.Chance(0.5)) t[t.size() / 2] = static_cast<char>(t[t.size() / 2] & ~0x20);
      return t;
    }
    case Slip::kBlanks: {
      const char* const marks[] = {" ", ".", "-", "'"};
      const std::size_t blank = s.find_first_of(" -.'");
      // The draw is made only if there is a mark to remove. A name with one loses the first in 50%
      // of cases, gains a full stop at the end in 10% and a mark before an inner letter in 40%; a
      // name without gets the last two at 20% and 80%.
      if (blank != std::string::npos && random.Chance(0.5)) return t.erase(blank, 1);
      if (random.Chance(0.2)) return t + ".";
      return t.insert(i, random.Pick(marks));
    }
    case Slip::kDropped:
      if (i + 1 == s.size() && random.Chance(0.5)) return "";  // mostly inside the word
      return t.erase(i, 1);
    case Slip::kDoubled:
      return t.insert(i, 1, t[i]);
    case Slip::kUndoubled: {
      std::vector<std::size_t> doubles;
      for (std::size_t k = 1; k < s.size(); ++k) {
        // Holds the second letter of each pair. A pair at the start counts too: AARON can become
        // ARON.
        if (IsLetter(s[k]) && s[k] == s[k - 1]) doubles.push_back(k);
      }
      if (doubles.empty()) return "";
      return t.erase(doubles[random.Below(doubles.size())], 1);
    }
    case Slip::kInserted: {
      const std::string near = Neighbours(s[i]);
      // The free draw over 26 letters can hit s[i] itself, which then comes out as a doubled
      // letter.
      const char c = random.Chance(0.6) && !near.empty() ? near[random.Below(near.size())]
                                                          : static_cast<char>('A' + random.Below(26));
      // Goes before or behind letter i; as i is at least 1, the first letter stays in front.
      return t.insert(i + random.Below(2), 1, c);
    }
    case Slip::kKeyboard: {
      const std::string near = Neighbours(s[i]);
      if (near.empty()) return "";
      t[i] = near[random.Below(near.size())];
      return t;
    }
    case Slip::kVowel: {
      std::vector<std::size_t> vowels;
      for (const std::size_t k : inner) {
        if (IsVowel(s[k])) vowels.push_back(k);
      }
      if (vowels.empty()) return "";
      const std::size_t k = vowels[random.Below(vowels.size())];
      const char* const all = "AEIOU";
      // Drawn again until the letter changes; at most one of the five can equal the old one.
      do t[k] = all[random.Below(5)];
      while (t[k] == s[k]);
      return t;
    }
    case Slip::kTransposed: {
      std::vector<std::size_t> pairs;
      for (std::size_t k = 1; k + 1 < s.size(); ++k) {
        // Equal neighbours are left out because swapping them changes nothing: ANNE offers only
        // its last two letters and becomes ANEN.
        if (IsLetter(s[k]) && IsLetter(s[k + 1]) && s[k] != s[k + 1]) pairs.push_back(k);
      }
      if (pairs.empty()) return "";
      const std::size_t k = pairs[random.Below(pairs.size())];
      std::swap(t[k], t[k + 1]);
      return t;
    }
    case Slip::kFirstLetter: {
      static const std::map<char, std::string> confused = {
          {'C', "KS"}, {'K', "C"}, {'I', "JY"}, {'J', "IG"}, {'V', "WF"}, {'W', "VU"},
          {'S', "CZ"}, {'Z', "S"}, {'Y', "IJ"}, {'G', "JK"}, {'F', "PV"}, {'P', "BF"}, {'B', "P"}};
      const auto found = confused.find(s[0]);
      // Letters without an entry go straight to their keyboard neighbours. Neither source holds
      // the letter itself, so a result differs from s.
      const std::string pool = found != confused.end() && random.Chance(0.6) ? found->second : Neighbours(s[0]);
      if (pool.empty() || !IsLetter(s[0])) return "";
      t[0] = pool[random.Below(pool.size())];
      return t;
    }
    case Slip::kTwoEdits:
    case Slip::kNone:
      break;
  }
  return "";
}

std::string Squeezed(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (IsLetter(c)) out += c;
  }
  return out;
}

// Real names of a list one or two edits from a name: those that share a
// text with one letter dropped.
class LookAlikes {
 public:
  // Keeps a reference to names, which must outlive this object and stay unchanged: the index holds
  // positions in it.
  explicit LookAlikes(const std::vector<std::string>& names) : names_(names) {
    for (std::size_t n = 0; n < names.size(); ++n) {
      for (const std::string& key : Dropped(names[n])) index_[key].push_back(static_cast<int>(n));
    }
  }
  // Gives positions in the list, not name numbers, in rising order and once each, however many
  // keys match. MARY finds MARK through MAR; BRIAN finds BRAIN through BRIN.
  std::vector<int> Of(const std::string& name) const {
    std::set<int> out;
    for (const std::string& key : Dropped(name)) {
      const auto found = index_.find(key);
      if (found == index_.end()) continue;
      for (const int n : found->second) {
        if (names_[static_cast<std::size_t>(n)] != name) out.insert(n);
      }
    }
    return {out.begin(), out.end()};
  }

 private:
  static std::vector<std::string> Dropped(const std::string& name) {
    std::vector<std::string> out{name};
    for (std::size_t i = 0; i < name.size(); ++i) out.push_back(name.substr(0, i) + name.substr(i + 1));
    return out;
  }
  const std::vector<std::string>& names_;
  std::unordered_map<std::string, std::vector<int>> index_;
};

// The slots of an individual and a marriage and the kind of name each
// holds, with how often it is filled, after the sample generator's plan.
struct SlotUse {
  int slot;
  Role role;
  double chance;
};
constexpr SlotUse kIndividualSlots[] = {
    {1, Role::kSurname, .97}, {2, Role::kGiven, .95}, {3, Role::kGiven, .60}, {4, Role::kGiven, .20},
    {6, Role::kPlace, .65},   {7, Role::kPlace, .45}, {10, Role::kPlace, .45}, {14, Role::kPlace, .40},
    {18, Role::kPlace, .35},  {21, Role::kGiven, .05}, {23, Role::kSurname, .10}};
constexpr SlotUse kMarriageSlots[] = {{1, Role::kPlace, .70}, {2, Role::kPlace, .30}, {3, Role::kSurname, .15}};
// The records before slips add copies. They give on average 3000 * (.97 + .10) + 900 * .15 = 3,345
// surname slots for some 450 surnames, so most names have several uses.
constexpr int kIndividuals = 3000, kMarriages = 900;

}  // namespace

const char* SlipWord(Slip slip) { return kSlipWords[static_cast<int>(slip)]; }

// Counts capitals only, so pass the original rather than a slip in small letters. ST. JOHN has 6
// and falls in class 1.
int LengthClass(const std::string& text) {
  const std::size_t letters = Squeezed(text).size();
  return letters <= 4 ? 0 : letters <= 7 ? 1 : 2;
}
const char* LengthWord(int lengthClass) {
  const char* const words[] = {"3-4 letters", "5-7 letters", "8+ letters"};
  return words[lengthClass];
}

// The shift binds before the &, so this tests bit 7 of the hash: a hash ending in 0x7F is tuning,
// one ending in 0x80 is report.
bool TuningHalf(const std::string& name) { return (Fnv1a(name) >> 7 & 1) == 0; }

std::string ApplySlip(const std::string& name, Slip slip, std::uint64_t seed) {
  DemoRandom random(seed);
  if (slip != Slip::kTwoEdits) return OneEdit(name, slip, random);
  const Slip edits[] = {Slip::kDropped, Slip::kDoubled, Slip::kInserted, Slip::kKeyboard, Slip::kVowel,
                        Slip::kTransposed};
  const std::string once = OneEdit(name, random.Pick(edits), random);
  if (once.empty()) return "";
  const std::string twice = OneEdit(once, random.Pick(edits), random);
  // The second edit can undo the first or merge with it: doubling a letter and dropping it again
  // gives distance 0, dropping one and inserting another in its place gives 1. Such results are
  // refused, so this kind always stands two edits from the name.
  return OsaDistance(name, twice, 2) == 2 ? twice : "";
}

EvalDatabase MakeEvalDatabase(const std::vector<RealList>& lists, bool tuning, std::uint64_t seed) {
  DemoRandom random(seed);
  EvalDatabase db;
  // Shared by the lists: a text taken as a surname is not taken again as a given name or place, so
  // each original text has one number and one entity.
  std::unordered_set<std::string> keys;  // of the names taken, in capitals
  std::vector<std::vector<int>> ofRole(3);  // name numbers
  std::vector<double> weight(1, 0.0);     // by name number
  // Keeps db.names, db.records.names and weight in step and returns the new name's number, which
  // is the size after the push. weight starts with a filler for number 0 so that it can be read by
  // number.
  const auto add = [&](const std::string& stored, int entity, Role role, double w, Slip slip, int length) {
    db.names.push_back({stored, entity, slip, length});
    db.records.names.emplace_back(stored);
    weight.push_back(w);
    if (slip == Slip::kNone) ofRole[static_cast<int>(role)].push_back(static_cast<int>(db.names.size()));
    return static_cast<int>(db.names.size());
  };
  const int counts[] = {450, 260, 200};
  for (const RealList& list : lists) {
    std::vector<std::string> half;
    for (const std::string& n : list.names) {
      if (TuningHalf(n) == tuning && n.size() <= 17 && Squeezed(n).size() >= 3) half.push_back(n);
    }
    const LookAlikes lookAlikes(half);
    const int want = counts[static_cast<int>(list.role)];
    int taken = 0;
    // The half must hold enough names not yet taken, as the loop runs until want is reached. A
    // look-alike can carry it one past: from 449 to 451.
    while (taken < want) {
      // Frequent names more often, as in a family file, but rare ones too.
      const std::size_t at = random.Skewed(half.size());
      if (!keys.insert(half[at]).second) continue;
      // The uses fall off with the name's rank in its list (places: drawn).
      const double w = 1.0 / std::pow(1.0 + static_cast<double>(at) / 40.0, 0.9) * (0.5 + random.Real());
      // An original's entity is its own number, size() + 1 before the push; the evaluation finds
      // the original of a slip by it.
      add(half[at], static_cast<int>(db.names.size()) + 1, list.role, w, Slip::kNone, 0);
      ++taken;
      // A real name that looks like it, now and then.
      if (random.Chance(0.25)) {
        const std::vector<int> near = lookAlikes.Of(half[at]);
        if (near.empty()) continue;
        const std::string& other = half[static_cast<std::size_t>(near[random.Below(near.size())])];
        if (!keys.insert(other).second) continue;
        // Weighted from the name it resembles, not from its own rank, and given its own entity, so
        // that joining the two counts as wrong unless their letters are the same.
        add(other, static_cast<int>(db.names.size()) + 1, list.role, w * (0.2 + random.Real()), Slip::kNone, 0);
        ++taken;
      }
    }
  }
  // Every name used once in a slot of its kind, the other slots drawn by weight.
  std::vector<std::vector<double>> cumulative(3);
  for (int r = 0; r < 3; ++r) {
    double sum = 0;
    for (const int n : ofRole[static_cast<std::size_t>(r)]) cumulative[static_cast<std::size_t>(r)].push_back(sum += weight[static_cast<std::size_t>(n)]);
  }
  const auto draw = [&](Role role) {
    const auto& c = cumulative[static_cast<int>(role)];
    // Picks the first running sum above u: with sums 1, 1.5 and 1.75, u = 1.2 gives the second
    // name. The min below keeps a u that reaches the last sum inside the list. Each role needs at
    // least one name, or back() has nothing to read.
    const double u = random.Real() * c.back();
    const auto at = static_cast<std::size_t>(std::upper_bound(c.begin(), c.end(), u) - c.begin());
    return static_cast<std::int16_t>(ofRole[static_cast<int>(role)][std::min(at, c.size() - 1)]);
  };
  db.records.individuals.resize(kIndividuals);
  db.records.marriages.resize(kMarriages);
  struct Place {
    bool marriage;
    int record, slot;
  };
  std::vector<std::vector<Place>> open(3);
  for (int i = 0; i < kIndividuals; ++i) {
    for (const SlotUse& s : kIndividualSlots) {
      if (!random.Chance(s.chance)) continue;
      std::int16_t name = draw(s.role);
      auto& slots = db.records.individuals[static_cast<std::size_t>(i)].slots;
      // Redraws up to three times when the record already holds the name; after that the repeat
      // stays.
      for (int again = 0; again < 3 && std::any_of(slots.begin(), slots.end(), [&](const auto& kv) { return kv.second == name; }); ++again) {
        name = draw(s.role);
      }
      slots[s.slot] = name;
      open[static_cast<int>(s.role)].push_back({false, i, s.slot});
    }
  }
  for (int m = 0; m < kMarriages; ++m) {
    for (const SlotUse& s : kMarriageSlots) {
      if (!random.Chance(s.chance)) continue;
      db.records.marriages[static_cast<std::size_t>(m)].slots[s.slot] = draw(s.role);
      open[static_cast<int>(s.role)].push_back({true, m, s.slot});
    }
  }
  // Returns a reference, so assigning to it rewrites the record. Places hold indexes, which stay
  // good when records are appended later.
  const auto slotAt = [&](const Place& p) -> std::int16_t& {
    return p.marriage ? db.records.marriages[static_cast<std::size_t>(p.record)].slots[p.slot]
                      : db.records.individuals[static_cast<std::size_t>(p.record)].slots[p.slot];
  };
  // Names the draw left unused take a slot of their kind.
  std::vector<int> uses(db.names.size() + 1, 0);
  for (int r = 0; r < 3; ++r) {
    for (const Place& p : open[static_cast<std::size_t>(r)]) ++uses[static_cast<std::size_t>(slotAt(p))];
  }
  for (int r = 0; r < 3; ++r) {
    auto& places = open[static_cast<std::size_t>(r)];
    random.Shuffle(places);
    // A place is taken only from a name with three or more uses, so that name keeps at least two.
    // next need not go back: counts of names in use only fall here, so a place passed over would
    // not qualify later.
    std::size_t next = 0;
    for (const int n : ofRole[static_cast<std::size_t>(r)]) {
      if (uses[static_cast<std::size_t>(n)] > 0) continue;
      while (next < places.size() && uses[static_cast<std::size_t>(slotAt(places[next]))] < 3) ++next;
      if (next == places.size()) break;
      // Must come before the assignment, while the slot still holds the old name.
      --uses[static_cast<std::size_t>(slotAt(places[next]))];
      slotAt(places[next++]) = static_cast<std::int16_t>(n);
      ++uses[static_cast<std::size_t>(n)];
    }
  }
  // The slips: about one original in nine, each with one to three uses.
  std::unordered_set<std::string> upper;
  for (const EvalName& n : db.names) upper.insert(n.stored);
  // Built after the exchange above, which changes the name in some places.
  std::vector<std::vector<Place>> placesOf(db.names.size() + 1);
  for (int r = 0; r < 3; ++r) {
    for (const Place& p : open[static_cast<std::size_t>(r)]) placesOf[static_cast<std::size_t>(slotAt(p))].push_back(p);
  }
  // Fixed before the loop, which appends to db.names, so that a slip is not slipped again.
  const int originals = static_cast<int>(db.names.size());
  for (int n = 1; n <= originals; ++n) {
    if (!random.Chance(0.11) || placesOf[static_cast<std::size_t>(n)].empty()) continue;
    const EvalName original = db.names[static_cast<std::size_t>(n - 1)];
    std::string slipped;
    Slip kind = Slip::kNone;
    for (int attempt = 0; attempt < 8 && slipped.empty(); ++attempt) {
      // Draws 0 to 10, which leaves out kNone. If eight tries give nothing usable, the name goes
      // without a slip.
      kind = static_cast<Slip>(random.Below(kSlipKinds));
      slipped = ApplySlip(original.stored, kind, random.Next());
      std::string up = slipped;
      for (char& c : up) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      // A slip that spells a name or slip already present is refused, since its truth would be
      // unclear: MARIA may not become MARA if MARA is there. A case slip is exempt, as its
      // capitals are the original's own.
      if (slipped.size() > 17 || (kind != Slip::kCase && upper.count(up) != 0)) slipped.clear();
      if (!slipped.empty()) upper.insert(up);
    }
    if (slipped.empty()) continue;
    // Each use of the slip is a record of the original written again, the
    // slip in the original's place: the original keeps its uses.
    auto& places = placesOf[static_cast<std::size_t>(n)];
    random.Shuffle(places);
    const int take = std::min(random.Between(1, 3), static_cast<int>(places.size()));
    const int number = static_cast<int>(db.names.size()) + 1;
    // Takes the original's entity, which makes the two one name. It goes into neither ofRole nor
    // weight, as the draws are over.
    db.names.push_back({slipped, original.entity, kind, LengthClass(original.stored)});
    db.records.names.emplace_back(slipped);
    for (int k = 0; k < take; ++k) {
      const Place& p = places[static_cast<std::size_t>(k)];
      // Copies the whole record and changes one slot, so the other names in it gain a use as well.
      // p.record points at a record from the first fill, so a copy is not made from a copy.
      if (p.marriage) {
        db.records.marriages.push_back(db.records.marriages[static_cast<std::size_t>(p.record)]);
        db.records.marriages.back().slots[p.slot] = static_cast<std::int16_t>(number);
      } else {
        db.records.individuals.push_back(db.records.individuals[static_cast<std::size_t>(p.record)]);
        db.records.individuals.back().slots[p.slot] = static_cast<std::int16_t>(number);
      }
    }
  }
  return db;
}

}  // namespace k4::eval

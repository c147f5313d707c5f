// The rules of similar as a table of pairs, each judged on its own, and the
// groups they make: no chaining, the nearer target, the slot rule, marks,
// and what the headline and the edit rows offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "sample/demo.h"
#include "ordering/ordering.h"
#include "kestrl4/similar.h"
#include "kestrl4/name_roles.h"
#include "kestrl4/uses.h"
#include "names/known_names.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

// A name, how many live individuals use it and in which slot (a marriage
// slot when marriage is set), and one more use in another individual slot.
struct Use {
  std::string text;
  int uses = 1;
  int slot = 1;
  bool marriage = false;
  int alsoSlot = 0;
};

Snapshot SnapshotOf(const std::vector<Use>& names) {
  testkit::DatabaseSpec db;
  for (std::size_t k = 0; k < names.size(); ++k) {
    db.names.emplace_back(names[k].text);
    const auto number = static_cast<std::int16_t>(k + 1);
    for (int u = 0; u < names[k].uses; ++u) {
      if (names[k].marriage) db.marriages.push_back({.slots = {{names[k].slot, number}}});
      else db.individuals.push_back({.slots = {{names[k].slot, number}}});
    }
    if (names[k].alsoSlot != 0) db.individuals.push_back({.slots = {{names[k].alsoSlot, number}}});
  }
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(db);
  return TakeSnapshot({bytes.names, bytes.individuals, bytes.marriages});
}

// A family file around the pair judged, so that the roles can be learnt
// from the slots: surnames in slots 1 and 23, given names in slots 2 to 4,
// places in slots 6 and 7 and marriage slot 1.
testkit::DatabaseSpec FamilyFile() {
  testkit::DatabaseSpec db;
  const auto add = [&](const char* text, std::vector<std::pair<int, bool>> slots) {
    db.names.emplace_back(text);
    const auto number = static_cast<std::int16_t>(db.names.size());
    for (const auto& [slot, marriage] : slots) {
      if (marriage) db.marriages.push_back({.slots = {{slot, number}}});
      else db.individuals.push_back({.slots = {{slot, number}}});
    }
  };
  for (const char* surname : {"SMITH", "JONES", "BROWN", "TAYLOR", "WILSON"}) add(surname, {{1, false}, {1, false}, {23, false}});
  for (const char* given : {"JOHN", "MARY", "WILLIAM", "ANNE", "THOMAS"}) add(given, {{2, false}, {3, false}, {4, false}});
  for (const char* place : {"LONDON", "YORK", "BRISTOL", "DUBLIN"}) add(place, {{6, false}, {7, false}, {1, true}});
  return db;
}

// How the rules judge the pair in that file: "kind", then ", marked" when
// the two carry different marks, ", ticked" when the review ticks it, ", to
// a" or ", to b" when one must be the target; or "none".
std::string Judge(const Use& a, const Use& b, bool together = false) {
  testkit::DatabaseSpec db = FamilyFile();
  const int first = static_cast<int>(db.names.size()) + 1;
  for (const Use& u : {a, b}) {
    db.names.emplace_back(u.text);
    const auto number = static_cast<std::int16_t>(db.names.size());
    for (int k = 0; k < u.uses; ++k) {
      if (u.marriage) db.marriages.push_back({.slots = {{u.slot, number}}});
      else db.individuals.push_back({.slots = {{u.slot, number}}});
    }
    if (u.alsoSlot != 0) db.individuals.push_back({.slots = {{u.alsoSlot, number}}});
  }
  // One record carrying both, in their slots (or the next slot when they share one).
  if (together) db.individuals.push_back({.slots = {{a.slot, static_cast<std::int16_t>(first)},
                                                    {b.slot == a.slot ? b.slot + 1 : b.slot, static_cast<std::int16_t>(first + 1)}}});
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(db);
  const DatabaseFiles files{bytes.names, bytes.individuals, bytes.marriages};
  const Snapshot s = TakeSnapshot(files);
  static const KnownNames known = KnownNames::Builtin();
  const NameUseIndex records(files, s);
  const auto likeness = JudgePair(s, first, first + 1, {&known, &records});
  if (!likeness) return "none";
  std::string out = KindWord(likeness->kind);
  if (likeness->marked) out += ", marked";
  if (likeness->sure && !likeness->marked) out += ", ticked";
  if (likeness->target != 0) out += likeness->target == 1 ? ", to a" : ", to b";
  return out;
}

constexpr int kSurname = 1, kGiven = 2, kPlace = 6;

TEST(SimilarRules, EachPairOnItsOwn) {
  const struct {
    Use a, b;
    const char* expected;
    const char* why;
  } cases[] = {
      // Two names, not one: both known names, or an ending that makes another form.
      {{"ANDREW", 6, kGiven}, {"ANDREA", 1, kGiven}, "none", "a final a: another form"},
      {{"ALBERT", 6, kGiven}, {"ALBERTA", 1, kGiven}, "none", "a final a added"},
      {{"JOHANN", 6, kGiven}, {"JOHANNA", 1, kGiven}, "none", "a final a added"},
      {{"LOUISE", 6, kGiven}, {"LOUISA", 1, kGiven}, "none", "a final e changed to a"},
      {{"STEVEN", 6, kGiven}, {"STEVENS", 1, kGiven}, "none", "a final s added"},
      {{"GREEN", 6, kSurname}, {"GREENE", 1, kSurname}, "none", "a final e added"},
      {{"CLARA", 6, kGiven}, {"CLARE", 1, kGiven}, "none", "a final a changed to e"},
      {{"JAMES", 9, kGiven}, {"JAMESY", 1, kGiven}, "none", "a pet form's final y"},
      {{"HANSEN", 6, kSurname}, {"HANSON", 1, kSurname}, "none", "both known surnames"},
      {{"LARSON", 6, kSurname}, {"LARSEN", 1, kSurname}, "none", "both known surnames"},
      {{"PEDERSEN", 6, kSurname}, {"PETERSEN", 1, kSurname}, "none", "both known surnames"},
      {{"BARRY", 6, kGiven}, {"BERRY", 1, kGiven}, "none", "both known names"},
      {{"PEARSON", 6, kSurname}, {"PERSON", 1, kSurname}, "none", "both known surnames"},
      {{"CANDY", 6, kGiven}, {"CINDY", 1, kGiven}, "none", "both known given names"},
      {{"KATHERINE", 6, kGiven}, {"CATHERINE", 1, kGiven}, "none", "both known, though C/K sound alike"},
      {{"IRVING", 35, kPlace}, {"IRVINE", 33, kPlace}, "none", "both known, both well used"},
      {{"JANE"}, {"JOHN"}, "none", "not one slip apart"},
      // Names used only in different roles.
      {{"RICHARD", 9, kGiven}, {"RICHARDS", 1, kSurname}, "none", "a given name and a surname"},
      {{"MARSHA", 9, kGiven}, {"MARSH", 1, kSurname}, "none", "a given name and a surname"},
      {{"COLIN", 9, kGiven}, {"COLON", 1, kSurname}, "none", "a given name and a surname"},
      {{"PARKS", 9, kSurname}, {"PARIS", 1, kPlace}, "none", "a surname and a place"},
      {{"HOUSTON", 160, kPlace}, {"HUSTON", 2, kSurname}, "none", "a place and a surname"},
      {{"SMITH", 3, kSurname}, {"Smith", 3, 3, true}, "none", "the same text, but a person and a marriage place"},
      // Slips: a rare spelling no list knows beside a known one of its role.
      {{"CUTHBERT", 6, kGiven}, {"CULTHBERT", 1, kGiven}, "spelling, to a", "a letter put in; other consonants"},
      {{"ISABELLA", 14, kGiven}, {"ISAABELLA", 1, kGiven}, "spelling, to a", "a letter doubled"},
      {{"WORCESTER", 6, kPlace}, {"WORCETSER", 1, kPlace}, "spelling, to a", "two letters swapped"},
      {{"JOHNSTON", 6, kSurname}, {"JOHNSOTN", 1, kSurname}, "spelling, to a", "two letters swapped"},
      {{"MARGARET", 9, kGiven}, {"MARGAERT (?)", 1, kGiven}, "spelling, marked, to a", "a slip with a mark"},
      // Two known names but for a letter doubled: one name spelt two ways.
      {{"MATTHEW", 9, kGiven}, {"MATHEW", 2, kGiven}, "variant", "both known, a letter doubled"},
      {{"PHILLIP", 9, kGiven}, {"PHILIP", 3, kGiven}, "variant", "both known, a letter doubled"},
      {{"PHILLIP", 9, kGiven}, {"PHILIP", 4, kGiven}, "none", "both known and both well used"},
      {{"GLENN", 9, kGiven}, {"GLEN", 3, kGiven}, "variant", "a short name, both known, a letter doubled"},
      // Carried together in one record: two names.
      {{"CUTHBERT", 6, kGiven}, {"CULTHBERT", 1, 3}, "spelling, to a", "apart, and given names all one role"},
      // A "?" standing for a letter the file could not hold: the spelt-out text is the target.
      {{"MAR?N", 24, kSurname}, {"MAR\xA1N", 4, kSurname}, "accents, to b", "Mar?N and Marín"},
      {{"GONZ?LEZ", 5, kSurname}, {"GONZ\xA0LEZ", 2, kSurname}, "accents, to b", "González"},
      {{"HERN?NDEZ", 5, kSurname}, {"HERN\xA0NDEZ", 2, kSurname}, "accents, to b", "Hernández"},
      {{"MART?N", 5, kSurname}, {"MART\xA1N", 2, kSurname}, "accents, to b", "Martín"},
      {{"MARGARET ?", 5, kGiven}, {"MARGARET", 2, kGiven}, "spacing, marked", "a ? after a blank is a mark"},
      // Accents: capitals against small letters are letter case only; accents alone are offered.
      {{"J\x90NEZ", 5, kSurname}, {"J\x82NEZ", 2, kSurname}, "case, ticked, to b", "JÉnez and Jénez"},
      {{"B\x90LANGER", 5, kSurname}, {"B\x82LANGER", 2, kSurname}, "case, ticked, to b", "BÉlanger and Bélanger"},
      {{"L\x90VESQUE", 5, kSurname}, {"L\x82VESQUE", 2, kSurname}, "case, ticked, to b", "LÉvesque and Lévesque"},
      {{"JIM\x90NEZ", 5, kSurname}, {"JIM\x82NEZ", 2, kSurname}, "case, ticked, to b", "JimÉnez and Jiménez"},
      {{"HERNANDEZ", 5, kSurname}, {"HERN\xA0NDEZ", 2, kSurname}, "accents, to b", "accents alone: not ticked"},
      // Initials in the given-name slots 2 and 3 meet: one role.
      {{"B", 5, 2}, {"B.", 2, 3}, "spacing, ticked", "an initial with and without its stop"},
      // The same text, and blanks and punctuation.
      {{"EDINBURGH", 2, kPlace}, {"EDINBURGH", 1, kPlace}, "same, ticked", "identical"},
      {{"SMITH"}, {"Smith"}, "same, ticked", "letter case"},
      {{"O'BRIEN"}, {"OBRIEN"}, "spacing, ticked", "an apostrophe"},
      {{"ST. JOHN", 1, kPlace}, {"ST JOHN", 1, kPlace}, "spacing, ticked", "a stop"},
      // Marks: a nickname's quote and a researcher's note are never ticked.
      {{"\"SR.", 1, kGiven}, {"SR.", 3, kGiven}, "spacing, marked", "a quote opening the nickname \"Sr. Sabina\""},
      {{"\"MAGGIE\"", 1, kGiven}, {"MAGGIE", 3, kGiven}, "spacing, marked", "a nickname"},
      {{"MARGARET(?)"}, {"MARGARET"}, "spacing, marked", "a researcher's note"},
      {{"MARGARET [PEG]"}, {"MARGARET"}, "spacing, marked", "a researcher's note"},
      {{"SMITH (?)"}, {"SMITH(?)"}, "spacing, ticked", "the same mark on both"},
      // Nothing to compare.
      {{"?"}, {"(?)"}, "none", "marks only"},
      {{"--"}, {"-"}, "none", "no letters"},
  };
  for (const auto& c : cases) EXPECT_EQ(Judge(c.a, c.b), c.expected) << c.a.text << " / " << c.b.text << ": " << c.why;
  // Carried together in one record: two names, though alike.
  EXPECT_EQ(Judge({"CUTHBERT", 6, kGiven}, {"CULTHBERT", 1, 3}, true), "none");
}

TEST(SimilarRules, SoundexCodes) {
  const struct {
    const char *key, *code;
  } cases[] = {
      {"ROBERT", "R163"},  {"RUPERT", "R163"},   {"RUBIN", "R150"},   {"ASHCRAFT", "A261"},
      {"TYMCZAK", "T522"}, {"PFISTER", "P236"},  {"HONEYMAN", "H555"}, {"LEE", "L000"},
      {"O'BRIEN", "O165"}, {"GUTIERREZ", "G362"}, {"123", ""},        {"", ""},
      {"NU\xA4" "EZ", "N520"},  // n tilde is an N
  };
  for (const auto& c : cases) EXPECT_EQ(SoundexCode(c.key), c.code) << c.key;
}

TEST(SimilarRules, OneEditApartByEveryKindOfEdit) {
  const struct {
    const char *a, *b;
    bool apart;
  } cases[] = {
      {"SMITH", "SMYTH", true},  {"SMITH", "SMITHE", true}, {"SMITHE", "SMITH", true}, {"SMITH", "MITH", true},
      {"SMITH", "SIMTH", true},  {"SMITH", "SMIHT", true},  {"SMITH", "SMITH", false}, {"SMITH", "SMYTHE", false},
      {"SMITH", "MSITHX", false}, {"AB", "ABCD", false},     {"", "A", true},          {"", "", false},
      {"ABC", "CBA", false},
  };
  for (const auto& c : cases) EXPECT_EQ(OneEditApart(c.a, c.b), c.apart) << c.a << " / " << c.b;
}

// The groups as "text kind" lines, each group's target first.
std::vector<std::vector<std::string>> Groups(const std::vector<Use>& names, const IgnoredPairs& ignored = {}) {
  const Snapshot snapshot = SnapshotOf(names);
  std::vector<std::vector<std::string>> out;
  for (const SimilarGroup& g : FindSimilarNames(snapshot, ignored)) {
    out.push_back({g.target->stored});
    for (const SimilarVariant& v : g.variants) out.back().push_back(v.row->stored + " " + KindWord(v.likeness.kind));
  }
  return out;
}

using G = std::vector<std::vector<std::string>>;

TEST(SimilarGroups, EveryVariantMeetsTheRuleAgainstTheTargetItself) {
  const struct {
    const char* what;
    std::vector<Use> names;
    G expected;
  } cases[] = {
      {"a chain: only the target's own neighbours join",
       {{"BARNETT", 30}, {"BARNET", 2}, {"BRANET", 1}},
       {{"BARNETT", "BARNET spelling"}}},
      {"the real-name chain: no two of these are one name",
       {{"JOHN", 9}, {"JANE", 4}, {"JOAN", 3}, {"JEAN", 3}, {"JUNE", 2}, {"JAMIE", 2}, {"JOANNA", 2}, {"JOHANNA", 1}},
       {}},
      // Two targets kept apart by their slots, and a name of one use near both.
      {"near two targets: the nearer wins over the more used",
       {{"SMITH", 50, 1}, {"SMYTH", 5, 6}, {"Smyth", 1, 1, false, 6}},
       {{"SMYTH", "Smyth same"}}},
      {"near two targets by one rule: the more used wins",
       {{"BARNETT", 20}, {"BARRNET", 10}, {"BARNET", 1}},
       {{"BARNETT", "BARNET spelling"}}},
      {"the target is the most used spelling, counted over the names that show it",
       {{"SMITH", 2}, {"Smith", 3}, {"SMYTH", 7}, {"SMIHT", 1}},
       {{"Smith", "SMITH same", "SMIHT spelling"}}},
      {"names no record uses take no part",
       {{"EDINBURGH", 4}, {"EDINBURGH", 0}, {"EDINBURG", 0}},
       {}},
      {"identical texts and case variants are one group of kind same",
       {{"EDINBURGH", 4}, {"EDINBURGH", 1}, {"Edinburgh", 2}},
       {{"EDINBURGH", "Edinburgh same", "EDINBURGH same"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Groups(c.names), c.expected) << c.what;
}

TEST(SimilarGroups, PairsMarkedDifferentAreNeverPutTogether) {
  const std::vector<Use> names = {{"ANDERSON", 20}, {"ANDRESON", 2}, {"ANDERSSON", 1}};
  EXPECT_EQ(Groups(names), (G{{"ANDERSON", "ANDRESON spelling", "ANDERSSON spelling"}}));
  EXPECT_EQ(Groups(names, {{1, 2}}), (G{{"ANDERSON", "ANDERSSON spelling"}}));
  // ANDRESON and ANDERSSON are two slips apart: with both marked apart
  // from ANDERSON nothing is left to suggest.
  EXPECT_EQ(Groups(names, {{1, 2}, {1, 3}}), G{});
}

TEST(SimilarGroups, TheHeadlineCountsOnlyTheUsesThatMergeRowsMove) {
  const Snapshot s = SnapshotOf({{"MARGARET", 9}, {"MARGARET(?)", 4}, {"Margaret", 3}, {"MARGAERT", 2}});
  const std::vector<SimilarGroup> groups = FindSimilarNames(s);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].movedUses, 5);  // MARGAERT and the case variant: the mark is kept
  // A target of 17 characters cannot be typed in the edit popup.
  const Snapshot longer = SnapshotOf({{"NEWCASTLE ON TYNE", 10}, {"NEWCASTLE ON TYEN", 2}});
  const std::vector<SimilarGroup> cut = FindSimilarNames(longer);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].movedUses, 0);
  EXPECT_FALSE(cut[0].variants[0].moves);
}

TEST(SimilarFormats, EditRowsMergeOneTextAndLeaveOtherSpellingsToReview) {
  const Snapshot s = SnapshotOf({{"MARGARET", 20}, {"MARGARET(?)", 4}, {"Margaret", 3}, {"MARGAERT", 2, 1, false, 3}});
  const std::string rows = FormatSimilar(s, FindSimilarNames(s), "edits");
  ASSERT_FALSE(rows.empty());
  // Every line a comment but the merge of the name that shows the target's text.
  std::vector<std::string> active;
  for (std::size_t at = 0; at < rows.size();) {
    const std::size_t end = rows.find('\n', at);
    const std::string line = rows.substr(at, end - at);
    if (line.front() != '#') active.push_back(line);
    at = end == std::string::npos ? rows.size() : end + 1;
  }
  EXPECT_EQ(active, std::vector<std::string>{"merge,#3,#1"}) << rows;
  EXPECT_NE(rows.find("# same (letter case): #3 Margaret, 3 uses (ind 1); into #1 Margaret, 20 uses (ind 1)\n"
                      "merge,#3,#1\n"),
            std::string::npos)
      << rows;
  // The spelling as a comment, its evidence beneath it.
  const std::size_t spelling = rows.find("# spelling: #4 Margaert, 3 uses (ind 1,3); into #1 Margaret, 20 uses (ind 1)\n#   score ");
  ASSERT_NE(spelling, std::string::npos) << rows;
  const std::size_t evidenceEnd = rows.find('\n', rows.find("#   score ", spelling));
  EXPECT_NE(rows.substr(spelling, evidenceEnd - spelling).find(": a slip: two letters swapped; 3 uses beside 23 in the same role"),
            std::string::npos)
      << rows;
  EXPECT_EQ(rows.substr(evidenceEnd + 1, 20), "# merge,Margaert,#1\n") << rows;
  EXPECT_EQ(rows.find("merge,#2"), std::string::npos) << rows;  // the mark: no row at all
}

// The edits between two texts, a swap of neighbours counting one: the
// textbook table, row by row.
int EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// A text's letters and digits in capitals, as the spelling rule compares them.
std::string LettersOf(const std::string& text) {
  std::string out;
  bool inMark = false;
  for (const char c : text) {
    if (c == '(' || c == '[') inMark = true;
    if (!inMark && (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 128)) {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (c == ')' || c == ']') inMark = false;
  }
  return out;
}

TEST(SimilarGroups, OnASampleDatabaseEveryVariantIsOneEditFromItsOwnTarget) {
  DemoOptions options;
  options.names = 3000;
  options.individuals = 2500;
  options.marriages = 1000;
  options.seed = 5;
  const DemoDatabase demo = MakeDemoDatabase(options);
  const Snapshot s = TakeSnapshot({demo.name2, demo.indiv2, demo.marr2});
  const std::vector<SimilarGroup> groups = FindSimilarNames(s);
  ASSERT_GT(groups.size(), 20u);
  std::set<int> seen;
  int spelling = 0;
  for (const SimilarGroup& g : groups) {
    EXPECT_TRUE(seen.insert(g.target->number).second) << "a name in two groups";
    for (const SimilarVariant& v : g.variants) {
      EXPECT_TRUE(seen.insert(v.row->number).second) << "a name in two groups";
      const std::string a = LettersOf(g.target->shown), b = LettersOf(v.row->shown);
      switch (v.likeness.kind) {
        case SimilarKind::kSame:
          EXPECT_EQ(SortKey(g.target->shown), SortKey(v.row->shown));
          break;
        case SimilarKind::kSpacing:
          EXPECT_EQ(a, b) << g.target->shown << " / " << v.row->shown;
          break;
        case SimilarKind::kCase:
          EXPECT_EQ(a.size(), b.size()) << g.target->shown << " / " << v.row->shown;
          break;
        case SimilarKind::kAccents:
          EXPECT_EQ(a.size(), b.size()) << g.target->shown << " / " << v.row->shown;
          break;
        case SimilarKind::kSpelling:
        case SimilarKind::kVariant: {
          ++spelling;
          // One slip of the letters, accents dropped; two in a long name.
          const std::string fa = FoldedName(a), fb = FoldedName(b);
          EXPECT_LE(EditDistance(fa, fb), std::min(fa.size(), fb.size()) >= 8 ? 2 : 1)
              << g.target->shown << " / " << v.row->shown;
          EXPECT_FALSE(v.likeness.sure);
          break;
        }
      }
      // Never names of different roles: the slots of each role share names.
      const NameRoles roles = LearnRoles(s);
      EXPECT_NE(roles.Of(SlotMask(v.row->split)) & roles.Of(SlotMask(g.target->split)), 0u)
          << g.target->shown << " / " << v.row->shown;
    }
  }
  EXPECT_GT(spelling, 10);
}

}  // namespace
}  // namespace k4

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

// How the rules judge the pair, as "kind" or "kind, marked", or "none".
std::string Judge(const Use& a, const Use& b) {
  const Snapshot s = SnapshotOf({a, b});
  const auto likeness = Compare(FormOf(s.names[0].shown, s.names[0].split), FormOf(s.names[1].shown, s.names[1].split));
  if (!likeness) return "none";
  return std::string(KindWord(likeness->kind)) + (likeness->marked ? ", marked" : "");
}

TEST(SimilarRules, EachPairOnItsOwn) {
  const struct {
    Use a, b;
    const char* expected;
  } cases[] = {
      // Different names that must never be suggested at all.
      {{"JANE"}, {"JOHN"}, "none"},
      {{"JOAN"}, {"JOHN"}, "none"},    // one letter, but names of four letters
      {{"MARY"}, {"MARIA"}, "none"},   // one letter added to a name of four
      {{"MOORE"}, {"MARY"}, "none"},
      {{"ANNA"}, {"ANNE"}, "none"},
      {{"BALL"}, {"BELLE"}, "none"},
      {{"JEAN"}, {"JUNE"}, "none"},
      {{"KATHERINE"}, {"CATHERINE"}, "none"},  // a first letter changed
      {{"SMITH"}, {"SMITHERS"}, "none"},
      {{"JOANNA"}, {"JOHANNA"}, "spelling"},   // both of 6 letters and more, one added
      // One letter apart with 3 uses each, but in slots that never meet: a
      // surname and a place, a given name and a surname.
      {{"HANSEN", 3, 1}, {"HANSON", 4, 6}, "none"},
      {{"FRANCIS", 5, 2}, {"FRANCES", 3, 1}, "none"},
      {{"SMITH", 3, 1}, {"Smith", 3, 3, true}, "none"},  // the same text, but a person and a marriage place
      // ... or one of 3 uses and one of 2: a slip would be where its name is.
      {{"HANSEN", 3, 1}, {"HANSON", 2, 6}, "none"},
      {{"HOUSTON", 160, 6}, {"HUSTON", 2, 1}, "none"},  // a place and a surname
      // With fewer than 3 uses on both sides the slots tell nothing yet.
      {{"HANSEN", 2, 1}, {"HANSON", 2, 6}, "spelling"},
      // Both spellings well used: names a family bears, not slips of the pen.
      {{"IRVING", 35, 6}, {"IRVINE", 33, 6}, "none"},
      {{"MARIA", 30, 2}, {"MARIO", 9, 2}, "none"},
      {{"ROBERT", 20, 2}, {"ROBERTA", 5, 2}, "none"},
      // One far rarer than the other: a slip.
      {{"HOUSTON", 140, 6}, {"HOSUTON", 27, 6}, "spelling"},
      {{"HOUSTON", 134, 6}, {"HOSUTON", 27, 6}, "none"},
      {{"ROBERT", 25, 2}, {"ROBERTA", 5, 2}, "spelling"},
      // One letter apart, but other consonants: other names.
      {{"MARIA"}, {"MARTA"}, "none"},
      {{"MARIA"}, {"MARINA"}, "none"},
      {{"SOUTH BEND"}, {"SOUTHEND"}, "none"},
      {{"ERICA"}, {"ERIKA"}, "spelling"},  // C and K sound alike
      // Review suggestions, of spelling only.
      {{"MARIE"}, {"MARIA"}, "spelling"},
      {{"FRANCIS"}, {"FRANCES"}, "spelling"},
      {{"ANDERSON"}, {"ANDERSEN"}, "spelling"},
      {{"JOHNSTON"}, {"JOHNSOTN"}, "spelling"},  // two letters swapped
      {{"MC DONALD"}, {"MACDONALD"}, "spelling"},  // on the texts without blanks
      // The same text as the browser shows it.
      {{"EDINBURGH"}, {"EDINBURGH"}, "same"},
      {{"SMITH"}, {"Smith"}, "same"},
      {{"SMITH"}, {"SMITH  "}, "same"},
      // Equal once blanks and punctuation are dropped.
      {{"O'BRIEN"}, {"OBRIEN"}, "spacing"},
      {{"ST. JOHN"}, {"ST JOHN"}, "spacing"},
      {{"MC DONALD"}, {"MCDONALD"}, "spacing"},
      {{"VAN-DYKE"}, {"VAN DYKE"}, "spacing"},
      // Researchers' marks: shown, never offered.
      {{"MARGARET(?)"}, {"MARGARET"}, "spacing, marked"},
      {{"MARGARET ?"}, {"MARGARET"}, "spacing, marked"},
      {{"MARGARET [PEG]"}, {"MARGARET"}, "spacing, marked"},
      {{"MARGRET (?)"}, {"MARGARET"}, "spelling, marked"},
      {{"SMITH (?)"}, {"SMITH(?)"}, "spacing"},  // the same mark on both
      // Nothing to compare.
      {{"?"}, {"(?)"}, "none"},
      {{"--"}, {"-"}, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Judge(c.a, c.b), c.expected) << c.a.text << " / " << c.b.text;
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
       {{"HANSEN", 30}, {"HANSON", 5}, {"HENSON", 1}},
       {{"HANSEN", "HANSON spelling"}}},
      {"a chain through a short name: MARI is of four letters",
       {{"MARI", 1}, {"MARIA", 10}, {"MARIE", 2}},
       {{"MARIA", "MARIE spelling"}}},
      {"the real-name chain: no two of these are one name",
       {{"JOHN", 9}, {"JANE", 4}, {"JOAN", 3}, {"JEAN", 3}, {"JUNE", 2}, {"JAMIE", 2}, {"JOANNA", 2}, {"JOHANNA", 1}},
       {{"JOANNA", "JOHANNA spelling"}}},
      // Two targets kept apart by their slots, and a name of one use near both.
      {"near two targets: the nearer wins over the more used",
       {{"SMITH", 50, 1}, {"SMYTH", 5, 6}, {"Smyth", 1, 1, false, 6}},
       {{"SMYTH", "Smyth same"}}},
      {"near two targets by one rule: the more used wins",
       {{"HANSEN", 20, 1}, {"HENSEN", 10, 6}, {"HEANSEN", 1, 1, false, 6}},
       {{"HANSEN", "HEANSEN spelling"}}},
      {"the target is the most used spelling, counted over the names that show it",
       {{"SMITH", 2}, {"Smith", 3}, {"SMYTH", 7}, {"SMITHE", 1}},
       {{"Smith", "SMITH same", "SMITHE spelling"}}},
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
  const std::vector<Use> names = {{"ANDERSON", 20}, {"ANDERSEN", 2}, {"ANDERSSON", 1}};
  EXPECT_EQ(Groups(names), (G{{"ANDERSON", "ANDERSEN spelling", "ANDERSSON spelling"}}));
  EXPECT_EQ(Groups(names, {{1, 2}}), (G{{"ANDERSON", "ANDERSSON spelling"}}));
  // ANDERSEN and ANDERSSON are two letters apart: with both marked apart
  // from ANDERSON nothing is left to suggest.
  EXPECT_EQ(Groups(names, {{1, 2}, {1, 3}}), G{});
}

TEST(SimilarGroups, TheHeadlineCountsOnlyTheUsesThatMergeRowsMove) {
  const Snapshot s = SnapshotOf({{"MARGARET", 9}, {"MARGARET(?)", 4}, {"Margaret", 3}, {"MARGRET", 2}});
  const std::vector<SimilarGroup> groups = FindSimilarNames(s);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].movedUses, 5);  // MARGRET and the case variant: the mark is kept
  // A target of 17 characters cannot be typed in the edit popup.
  const Snapshot longer = SnapshotOf({{"NEWCASTLE ON TYNE", 10}, {"NEWCASTLE ON TINE", 2}});
  const std::vector<SimilarGroup> cut = FindSimilarNames(longer);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].movedUses, 0);
  EXPECT_FALSE(cut[0].variants[0].moves);
}

TEST(SimilarFormats, EditRowsMergeOneTextAndLeaveOtherSpellingsToReview) {
  const Snapshot s = SnapshotOf({{"MARGARET", 20}, {"MARGARET(?)", 4}, {"Margaret", 3}, {"MARGRET", 2, 1, false, 3}});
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
  EXPECT_NE(rows.find("# spelling: #4 Margret, 3 uses (ind 1,3); into #1 Margaret, 20 uses (ind 1)\n# merge,Margret,#1\n"),
            std::string::npos)
      << rows;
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
        case SimilarKind::kSpelling:
          ++spelling;
          EXPECT_EQ(EditDistance(a, b), 1) << g.target->shown << " / " << v.row->shown;
          EXPECT_EQ(a[0], b[0]);
          break;
      }
      const auto shared = (v.row->split.individualSlots & g.target->split.individualSlots) |
                          (v.row->split.marriageSlots & g.target->split.marriageSlots);
      if (g.target->uses() >= kUsesToTellKinds) {
        EXPECT_NE(shared, 0u) << g.target->shown << " / " << v.row->shown;  // never names of different kinds
      }
    }
  }
  EXPECT_GT(spelling, 10);
}

}  // namespace
}  // namespace k4

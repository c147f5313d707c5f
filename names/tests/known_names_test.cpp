/*
 * Checks the folding byte by byte on short CP437 texts, then the compiled-in lists through names
 * expected on them and misspellings expected on none, and last a user's text added to an empty
 * table. The lookups use capitals because Find does no folding of its own.
 */
#include "names/known_names.h"

#include <gtest/gtest.h>

namespace k4 {
namespace {

TEST(FoldedName, CapitalsWithAccentsDroppedOrNothing) {
  const struct {
    const char* cp437;
    const char* folded;
  } cases[] = {
      {"Jim\x82nez", "JIMENEZ"},       // é
      {"Jim\x90nez", "JIMENEZ"},       // É
      {"M\x81ller", "MULLER"},         // ü
      {"Stra\xE1" "e", "STRASSE"},     // sharp s
      {"O'Brien-Smith", "O'BRIEN-SMITH"},
      {"St. John", "ST. JOHN"},
      {"Mar?N", ""},                   // a mark is no letter
      {"1850", ""},
      {"\x9B", ""},                    // the cent sign
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldedName(c.cp437), c.folded) << c.cp437;
}

TEST(KnownNames, TheListsKnowRealNamesOfEachRoleAndNotSlips) {
  const KnownNames known = KnownNames::Builtin();
  EXPECT_GT(known.size(), 40000u);
  const struct {
    const char* name;
    std::uint8_t list;
  } real[] = {{"SMITH", kKnownSurname}, {"HANSEN", kKnownSurname}, {"HANSON", kKnownSurname},
              {"HERNANDEZ", kKnownSurname}, {"ANDREW", kKnownGiven}, {"ANDREA", kKnownGiven},
              {"LOUISE", kKnownGiven}, {"LOUISA", kKnownGiven}, {"CUTHBERT", kKnownSurname},
              {"ISABELLA", kKnownGiven}, {"WORCESTER", kKnownPlace}, {"NORFOLK", kKnownPlace}, {"CORK", kKnownPlace}};
  for (const auto& r : real) {
    const KnownName* found = known.Find(r.name);
    ASSERT_NE(found, nullptr) << r.name;
    // Tests one bit, not equality, since a name may be on several lists at once.
    EXPECT_TRUE(found->lists & r.list) << r.name;
  }
  for (const char* slip : {"CULTHBERT", "ISAABELLA", "WORCETSER", "HERNNADEZ"}) EXPECT_EQ(known.Find(slip), nullptr) << slip;
  // The census lists run most frequent first.
  EXPECT_EQ(known.Find("SMITH")->rank, 1);
  EXPECT_LT(known.Find("JOHNSON")->rank, known.Find("HANSON")->rank);
}

TEST(KnownNames, AUsersListAddsItsNamesInUtf8OrCp437) {
  KnownNames known;
  // The literal is split after \x94 because the b of "beck" is a hex digit and would be read into
  // the escape. That lone byte is no valid UTF-8, so its line is folded as CP437, where 0x94 gives
  // O.
  const int added = known.AddUserText("# my families\r\nWorcetser\r\n  Jim\xC3\xA9nez \n\nGr\x94" "beck\n1850\n");
  EXPECT_EQ(added, 3);  // the year names no name
  EXPECT_NE(known.Find("WORCETSER"), nullptr);
  EXPECT_NE(known.Find("JIMENEZ"), nullptr);
  EXPECT_NE(known.Find("GROBECK"), nullptr);  // ö as a CP437 byte
  // Equality holds here because the table began empty, so no other list can have set a bit.
  EXPECT_EQ(known.Find("JIMENEZ")->lists, kKnownByUser);
  EXPECT_EQ(known.Find("MY FAMILIES"), nullptr);
}

}  // namespace
}  // namespace k4

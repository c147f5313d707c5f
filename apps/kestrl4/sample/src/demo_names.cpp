/*
 * Builds a requested number of distinct demo names for surnames, given names and places, with a
 * few of other kinds. MakeDemoNames first copies hand-picked seeds in table order, then fills the
 * rest by drawing a kind and handing it to DrawSurname, DrawGiven or DrawPlace. Those assemble
 * text from the word tables, sometimes passing it through MisspellName, and return it with a rank.
 * They do not limit length or check for repeats; MakeDemoNames does both. All chance comes from
 * the one DemoRandom passed down by reference, so adding or moving a draw changes the names that
 * follow.
 */
#include "sample/demo_names.h"

#include <unordered_set>

#include "platform/ascii.h"

namespace k4 {
namespace {

// One row of kSeeds. MakeDemoNames stores seeds uncut, so a row's text must itself fit in
// kDemoNameLength. Where a letter from A to F follows a hex escape, the literal has to be split,
// as in "SCHR\x94" "DER", because the escape would otherwise take in the D and E as further
// digits.
struct Seed {
  const char* text;
  NameKind kind;
  int rank;
};
constexpr NameKind S = NameKind::kSurname;
constexpr NameKind G = NameKind::kGiven;
constexpr NameKind P = NameKind::kPlace;
constexpr NameKind O = NameKind::kOther;

// Hand-picked names, most telling first, so that even a small database shows
// each shape. Accented letters are CP437 bytes: 0x81 u-umlaut, 0x82 e-acute,
// 0x84 a-umlaut, 0x87 c-cedilla, 0x8A e-grave, 0x90 E-acute, 0x94 o-umlaut,
// 0x99 O-umlaut, 0x9A U-umlaut, 0xA4 n-tilde, 0xA5 N-tilde.
constexpr Seed kSeeds[] = {
    {"SMITH", S, 0}, {"MCDONALD", S, 0}, {"JOHN", G, 0}, {"MARY", G, 0},
    {"ISLE OF MAN", P, 0}, {"O'BRIEN", S, 0}, {"SMYTH", S, 2}, {"Smith", S, 2},
    {"DE LA CRUZ", S, 0}, {"VAN DER BERG", S, 0}, {"ANNE-MARIE", G, 0},
    {"M\x9A" "LLER", S, 0}, {"JOS\x82", G, 0}, {"NEWCASTLE ON TYNE", P, 0},
    {"MACKAY", S, 0}, {"JOHNSON", S, 0}, {"JONSON", S, 2}, {"O'NEIL", S, 0},
    {"ONEIL", S, 2}, {"SMITH ", S, 2}, {"CHRISTOPHER JAMES", G, 1}, {"SMITHE", S, 2},
    {"WILLIAM", G, 0}, {"ELIZABETH", G, 0}, {"LONDON", P, 0}, {"MACGILLIVRAY-ROSS", S, 1},
    {"MU\xA4" "OZ", S, 1}, {"H\x82" "L\x8A" "NE", G, 1}, {"SCHR\x94" "DER", S, 1},
    {"J\x81" "RGEN", G, 1}, {"BROWN", S, 0}, {"Brown", S, 2}, {"MACDONALD", S, 2},
    {"McDonald", S, 2}, {"III", O, 1}, {"JR", O, 0}, {"MARGARET ELIZABET", G, 1},
    {"STRATFORD ON AVON", P, 1}, {"ISLE OF WIGHT", P, 1}, {"Isle of Man", P, 2},
    {"JAMES", G, 0}, {"MCKAY", S, 2}, {"O'NEILL", S, 2}, {"O NEIL", S, 2},
    {"OBRIEN", S, 2}, {"DELACRUZ", S, 2}, {"VANDERBERG", S, 2}, {"VAN DEN BERG", S, 2},
    {"M\x81" "LLER", S, 2}, {"MUELLER", S, 2}, {"MULLER", S, 2}, {"ANNE MARIE", G, 2},
    {"ANNEMARIE", G, 2}, {"Anne-Marie", G, 2}, {"ELISABETH", G, 2}, {"Elizabeth", G, 2},
    {"ELIZABETH ", G, 2}, {"JOSE", G, 2}, {"JOS\x90", G, 2}, {"JOHNSTON", S, 1},
    {"Johnson", S, 2}, {"SCHROEDER", S, 2}, {"SCHR\x99" "DER", S, 2}, {"NU\xA4" "EZ", S, 1},
    {"NU\xA5" "EZ", S, 2}, {"NUNEZ", S, 2}, {"MACHADO", S, 1}, {"MACK", S, 1},
    {"ST. JOHN", S, 1}, {"D'ARCY", S, 1}, {"FITZGERALD", S, 1}, {"FOTHERINGHAM-WOOD", S, 1},
    {"SMITH [JONES]", S, 2}, {"SMITH OR SMYTH", S, 2}, {"DE VRIES", S, 1}, {"LE BLANC", S, 1},
    {"DU PONT", S, 1}, {"VON STEIN", S, 1}, {"MCPHERSON", S, 1}, {"MACLEOD", S, 1},
    {"O'SULLIVAN", S, 1}, {"LEF\x8A" "VRE", S, 1}, {"LEFEVRE", S, 2}, {"B\x82" "LANGER", S, 1},
    {"D\x81" "RER", S, 1}, {"BRAND-M\x84" "NNLE", S, 1}, {"PE\xA4" "A", S, 1},
    {"REN\x82" "E", G, 1}, {"RENEE", G, 2}, {"FRAN\x87" "OIS", G, 1}, {"FRANCOIS", G, 2},
    {"BJ\x94" "RN", G, 1}, {"JEAN-PIERRE", G, 1}, {"MARY ANN", G, 1}, {"MARY ANNE", G, 2},
    {"Mary", G, 2}, {"CATHERINE", G, 0}, {"KATHERINE", G, 2}, {"CATHARINE", G, 2},
    {"MARGARET", G, 0}, {"MARGRET", G, 2}, {"THOMAS", G, 0}, {"THOS.", G, 2},
    {"WM.", G, 2}, {"WM", G, 2}, {"JNO.", G, 2}, {"JAMES  ", G, 2},
    {"ELIZABETH II", G, 2}, {"SARAH", G, 0}, {"GEORGE", G, 0}, {"ANN", G, 0},
    {"ANNE", G, 1}, {"SOUTHAMPTON HANTS", P, 1}, {"WORCESTERSHIRE UK", P, 1},
    {"M\x81" "NCHEN", P, 1}, {"Z\x81" "RICH", P, 1}, {"QU\x82" "BEC", P, 1},
    {"MONTR\x82" "AL", P, 1}, {"SAN JOS\x82", P, 1}, {"ESPA\xA4" "A", P, 1},
    {"G\x99" "TEBORG", P, 1}, {"KING'S LYNN", P, 1}, {"BURY ST. EDMUNDS", P, 1},
    {"ST. MARY'S", P, 1}, {"ST MARYS", P, 2}, {"COUNTY CORK", P, 1}, {"CO. CORK", P, 2},
    {"I.O.M.", P, 2}, {"ISLE OF MANN", P, 2}, {"DOUGLAS, IOM", P, 1},
    {"PARIS (FRANCE)", P, 1}, {"BOSTON/MASS", P, 1}, {"ROCHESTER N.Y.", P, 1},
    {"JOHN'S PLACE", P, 2}, {"USA", P, 0}, {"U.S.A.", P, 2}, {"EDINBURGH", P, 0},
    {"EDINBURGH ", P, 2}, {"EDINBURG", P, 2}, {"SR", O, 1}, {"JR.", O, 2},
    {"IV", O, 1}, {"REV.", O, 1}, {"DR.", O, 1}, {"CAPT.", O, 1}, {"FARMER", O, 0},
    {"LABOURER", O, 0}, {"LABORER", O, 2}, {"MARINER", O, 1}, {"SPINSTER", O, 1},
    {"WIDOW", O, 1}, {"JONES'S", O, 2}, {"UNKNOWN", O, 1}, {"?", O, 2}, {"XXX", O, 2},
};

// Entries that carry a particle are recognised by BareSurname through a leading MC or MAC, an
// apostrophe or a blank. One written in some other way would be given a second particle.
const char* const kSurnames[] = {
    "WILLIAMS", "JONES", "TAYLOR", "DAVIES", "EVANS", "THOMAS", "ROBERTS", "WALKER", "WRIGHT",
    "ROBINSON", "THOMPSON", "WHITE", "HUGHES", "EDWARDS", "GREEN", "HALL", "WOOD", "HARRIS",
    "LEWIS", "MARTIN", "JACKSON", "CLARKE", "CLARK", "TURNER", "HILL", "SCOTT", "COOPER",
    "MORRIS", "WARD", "MOORE", "KING", "WATSON", "BAKER", "HARRISON", "MORGAN", "YOUNG",
    "ALLEN", "MITCHELL", "ANDERSON", "PHILLIPS", "BELL", "PARKER", "DAVIS", "CAMPBELL",
    "STEWART", "MURRAY", "MACKENZIE", "MCLEAN", "MCINTYRE", "FRASER", "GRANT", "ROSS", "REID",
    "KERR", "FERGUSON", "BUCHANAN", "KELLY", "MURPHY", "WALSH", "BYRNE", "RYAN", "O'CONNOR",
    "O'DONNELL", "DOYLE", "QUINN", "SCHMIDT", "SCHNEIDER", "FISCHER", "WEBER", "MEYER",
    "WAGNER", "BECKER", "HOFFMANN", "KOCH", "DUBOIS", "MOREAU", "LAURENT", "GIRARD",
    "ROUSSEAU", "FONTAINE", "GARCIA", "MARTINEZ", "LOPEZ", "GONZALEZ", "HERNANDEZ", "PEREZ",
    "SANCHEZ", "RAMIREZ", "DE JONG", "VAN DIJK", "BAKKER", "JANSEN", "VISSER", "HANSEN",
    "JOHANSEN", "OLSEN", "LARSEN", "ANDERSEN", "NILSSON", "LINDQVIST", "MACLEAN", "MCNEIL",
};
// Given names by sex: a second given name goes with a first of the same.
const char* const kMaleNames[] = {
    "CHARLES", "HENRY", "JOSEPH", "ROBERT", "EDWARD", "SAMUEL", "RICHARD", "DAVID", "WALTER",
    "ARTHUR", "ALBERT", "FREDERICK", "ALEXANDER", "ANDREW", "PETER", "HUGH", "DONALD", "ANGUS",
    "PATRICK", "MICHAEL", "FRANCIS", "DANIEL", "HANS", "KARL", "PIERRE", "JEAN", "LOUIS", "JUAN",
    "CARLOS", "OLAF", "ERIK", "NEIL", "IAN", "ALLAN",
};
const char* const kFemaleNames[] = {
    "JANE", "ELLEN", "EMMA", "ALICE", "ANNIE", "MARTHA", "HANNAH", "AGNES", "ISABELLA", "JESSIE",
    "FLORENCE", "EDITH", "ELEANOR", "HARRIET", "CHRISTINA", "BRIDGET", "NORA", "MARIE", "ANNA",
    "MARIA", "SOPHIE", "INGRID", "ASTRID", "CARMEN", "ROSA", "LOUISE", "JEAN", "FLORA",
};
const char* const kPlaces[] = {
    "GLASGOW", "DUBLIN", "CORK", "BELFAST", "LIVERPOOL", "MANCHESTER", "YORKSHIRE",
    "LANCASHIRE", "DEVON", "CORNWALL", "KENT", "ABERDEEN", "INVERNESS", "STORNOWAY", "CARDIFF",
    "SWANSEA", "BOSTON", "NEW YORK", "PHILADELPHIA", "ONTARIO", "NOVA SCOTIA", "HALIFAX",
    "TORONTO", "SYDNEY", "MELBOURNE", "AUCKLAND", "HAMBURG", "BREMEN", "BERLIN", "PARIS", "LYON",
    "MADRID", "SEVILLA", "AMSTERDAM", "ROTTERDAM", "OSLO", "BERGEN", "STOCKHOLM", "ENGLAND",
    "SCOTLAND", "IRELAND", "WALES", "CANADA", "GERMANY", "FRANCE", "NORWAY",
};
// Parts of English place and family names (BRADFORD, ASHWORTH, ...).
const char* const kStems[] = {
    "ASH", "BAR", "BRAD", "CALD", "CARL", "DUN", "EL", "FAIR", "GOLD", "GREEN", "HAR", "HAW",
    "KIN", "LANG", "MAR", "MID", "NOR", "PEN", "RAD", "ROCK", "SAL", "SHER", "STAN", "THORN",
    "WAL", "WEST", "WHIT", "WIN", "WOOD", "YAR", "BRAN", "CROM", "DAL", "FER", "GAR", "HOL",
    "KEL", "LOCK", "MOR", "OAK", "PRES", "RAV", "STRAT", "TRE", "WEL", "ALD", "BEL", "CHES",
    "DRUM", "EAST",
};
// Any stem may meet any ending, so each pair must read as a name. The longest pairs, such as STRAT
// with THWAITE, come to 12 characters.
const char* const kEndings[] = {
    "BY", "DALE", "FIELD", "FORD", "HAM", "HURST", "LEY", "MAN", "MORE", "RIDGE", "SON",
    "STEAD", "TON", "WELL", "WICK", "WOOD", "WORTH", "BURN", "COTT", "DEN", "GATE", "HILL",
    "LAND", "LOW", "MER", "NEY", "ROW", "SHAW", "STOW", "THWAITE",
};
// Put directly before a surname, so a particle that stands as a separate word brings its own
// blank: MC gives MCASHFORD, "VAN " gives VAN ASHFORD.
const char* const kParticles[] = {"MC", "MAC", "O'", "FITZ", "VAN ", "DE ", "VON ", "LE ", "DI "};
// Put directly after a place name, so each entry begins with its own comma or blank.
const char* const kRegions[] = {", KENT", ", YORKS", " CO.", " PARISH", ", ONT.", " (SCOT)"};

// Knows plain capitals only: small letters and accented CP437 bytes count as consonants in
// MisspellName.
bool IsVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

}  // namespace

// Stands outside the unnamed namespace because the variants of listed names use it too. The result
// can be one character longer than the input, and it can equal the input, when two like letters
// are swapped or a vowel is replaced by itself. Callers therefore have to handle both length and
// repeats.
std::string MisspellName(std::string text, DemoRandom& random) {
  // Short names only grow, as JR to JRE, and use no random draw. This also keeps the range given
  // to Below above zero, even for an empty name.
  if (text.size() < 3) return text + "E";
  // Starts at 1 so that the first letter stays in place. For SMITH, at runs from 1 to 4; with at =
  // 1 the cases below give SMMITH, SITH, SIMTH and SMITHS, and the default SMITHE or SMITHS.
  const std::size_t at = 1 + random.Below(text.size() - 1);
  switch (random.Below(5)) {
    case 0: text.insert(at, 1, text[at]); break;
    case 1: text.erase(at, 1); break;
    case 2:
      // The last letter has no right-hand neighbour to swap with, so the name gets an E instead.
      if (at + 1 < text.size()) std::swap(text[at], text[at + 1]);
      else text += 'E';
      break;
    case 3:
      if (IsVowel(text[at])) text[at] = "AEIOU"[random.Below(5)];
      else if (text[at] == 'I' || text[at] == 'Y') text[at] = text[at] == 'I' ? 'Y' : 'I';
      else text += 'S';
      break;
    default: text += random.Chance(0.5) ? 'E' : 'S'; break;
  }
  return text;
}

namespace {

std::string Stemmed(DemoRandom& random) {
  return std::string(random.Pick(kStems)) + random.Pick(kEndings);
}

// Half the results come from the table and may already hold a particle, such as O'CONNOR or DE
// JONG; the other half are stem and ending.
std::string PlainSurname(DemoRandom& random) {
  return random.Chance(0.5) ? std::string(random.Pick(kSurnames)) : Stemmed(random);
}

// A surname that takes a particle: one without a particle of its own.
std::string BareSurname(DemoRandom& random) {
  const std::string name = PlainSurname(random);
  const bool prefixed = name.starts_with("MC") || name.starts_with("MAC") ||
                        name.find_first_of("' ") != std::string::npos;
  // The replacement needs no second test, since no stem begins with MC or MAC and neither table
  // holds an apostrophe or a blank.
  return prefixed ? Stemmed(random) : name;
}

std::string GivenName(DemoRandom& random, bool female) {
  return female ? random.Pick(kFemaleNames) : random.Pick(kMaleNames);
}

// Carries no kind, as the caller has already chosen it. The text may still be longer than
// kDemoNameLength.
struct Drawn {
  std::string text;
  int rank;
};

// The limits are cumulative: 30% table names, 25% stemmed, 15% misspelt, 12% with a particle and
// 18% double-barrelled. Only an unaltered table name gets rank 1.
Drawn DrawSurname(DemoRandom& random) {
  const double x = random.Real();
  if (x < 0.30) return {random.Pick(kSurnames), 1};
  if (x < 0.55) return {Stemmed(random), 2};
  if (x < 0.70) return {MisspellName(PlainSurname(random), random), 2};
  if (x < 0.82) return {random.Pick(kParticles) + BareSurname(random), 2};
  return {PlainSurname(random) + "-" + PlainSurname(random), 2};
}

Drawn DrawGiven(DemoRandom& random) {
  const double x = random.Real();
  // Drawn once, so that both halves of a double name come from the same list.
  const bool female = random.Chance(0.5);
  if (x < 0.35) return {GivenName(random, female), 1};
  if (x < 0.55) return {MisspellName(GivenName(random, female), random), 2};
  // Splits the remaining 45% into 30% joined by a blank and 15% by a hyphen.
  const char* joint = x < 0.85 ? " " : "-";
  return {GivenName(random, female) + joint + GivenName(random, female), 2};
}

Drawn DrawPlace(DemoRandom& random) {
  const double x = random.Real();
  if (x < 0.30) return {random.Pick(kPlaces), 1};
  if (x < 0.55) return {Stemmed(random), 2};
  if (x < 0.65) return {"NEW " + Stemmed(random), 2};
  // The saint's sex is a fresh draw, and seven in ten are written with the full stop.
  if (x < 0.75) return {std::string(random.Chance(0.7) ? "ST. " : "ST ") + GivenName(random, random.Chance(0.5)), 2};
  return {Stemmed(random) + random.Pick(kRegions), 2};
}

}  // namespace

// Returns exactly count names, or none for zero or less. Texts are unique across kinds: THOMAS is
// a given name among the seeds, so once the seeds are in, a drawn surname THOMAS is dropped.
std::vector<DemoName> MakeDemoNames(int count, DemoRandom& random) {
  std::vector<DemoName> names;
  if (count <= 0) return names;
  names.reserve(static_cast<std::size_t>(count));
  std::unordered_set<std::string> seen;
  const auto target = static_cast<std::size_t>(count);
  for (const Seed& seed : kSeeds) {
    // Tested before each seed, so a small count yields just the head of the table and leaves
    // random untouched.
    if (names.size() == target) return names;
    if (seen.insert(seed.text).second) names.push_back({seed.text, seed.kind, seed.rank, {}});
  }
  while (names.size() < target) {
    const double x = random.Real();
    // Gives 60% surnames, 20% given names and 20% places; names of the other kind come from the
    // seeds alone.
    const NameKind kind = x < 0.6 ? S : x < 0.8 ? G : P;
    Drawn drawn = kind == S ? DrawSurname(random) : kind == G ? DrawGiven(random) : DrawPlace(random);
    // The cut must precede the test for repeats, because two different long names can become the
    // same once cut. With a limit of 17, HERNANDEZ-WILLIAMS, 18 characters, becomes
    // HERNANDEZ-WILLIAM.
    if (drawn.text.size() > kDemoNameLength) drawn.text.resize(kDemoNameLength);
    // insert copies the text before it is moved into the result. A repeat adds nothing and the
    // loop draws again. The last member stays empty even for a misspelt name, whereas
    // MakeListedDemoNames puts the base name there.
    if (seen.insert(drawn.text).second) names.push_back({std::move(drawn.text), kind, drawn.rank, {}});
  }
  return names;
}

}  // namespace k4

// The start-up of both programs: the backup warning, the title screen, the
// location menu and the command tail.
#include <gtest/gtest.h>

#include "driver/screens.h"
#include "program_fixture.h"

namespace k4::drivertest {
namespace {

using testkit::DatabaseSpec;

// Slots hold 1-based name numbers, so Person({{1, 1}, {2, 2}}) carries SMITH in slot 1 and JONES
// in slot 2. The tests here check screens and directories, not records; the database only has to
// be complete enough for a run to reach the browser.
DatabaseSpec SmallDatabase() {
  DatabaseSpec db;
  db.names = {"SMITH", "JONES", "BROWN"};
  db.individuals = {Person({{1, 1}, {2, 2}}), Person({{1, 3}})};
  db.marriages = {Couple({{1, 1}})};
  return db;
}

class Startup : public testing::TestWithParam<Program> {};

TEST_P(Startup, BackupWarningIsDrawnInYellowOnRedWithBlinkingBanners) {
  ProgramRun run(GetParam());
  run.Database(SmallDatabase());
  // No key is scripted, so the first wait for a key exhausts the script and Run returns false with
  // the warning still on the screen.
  ASSERT_FALSE(run.Run());  // waits for the answer
  const PageShot s = run.Shown();
  EXPECT_EQ(s.page, 0);
  const std::string banner = "W A R N I N G ! ! !";
  // One entry per screen row, with expected[0] as row 1; the loop below indexes up to 24, so the
  // list must keep exactly 25 entries. RowOf counts columns from 1.
  const std::vector<std::string> expected = {
      RowOf({}), RowOf({}), RowOf({}), RowOf({}),
      RowOf({{10, banner}, {50, banner}}),
      RowOf({{30, banner}}),
      RowOf({{10, banner}, {50, banner}}),
      RowOf({}), RowOf({}), RowOf({}),
      RowOf({{5, "This program will access and write to your Tavrel"}}),
      RowOf({{5, "files.  You should have a back up copy or be using a copy of the TVR"}}),
      RowOf({{5, "files with this program to insure that you can recover any information"}}),
      RowOf({{5, "that may inadvertently be lost."}}),
      RowOf({}), RowOf({}),
      RowOf({{15, "HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?"}}),
      RowOf({}), RowOf({}),
      RowOf({{14, "Push the F1 key to continue, any other key to abort."}}),
      RowOf({}), RowOf({}), RowOf({}), RowOf({}), RowOf({})};
  // 0xCE is kHighlight (0x4E) with the top bit, 0x80, set; in a text-mode attribute byte that bit
  // means blinking.
  const std::string blinking(banner.size(), static_cast<char>(0xCE));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.Text(row), expected[row - 1]) << "row " << row;
    std::string attrs(80, kHighlight);
    if (row == 5 || row == 7) {
      // Offsets into the string count from 0, so 9 and 49 are the columns 10 and 50 given to RowOf
      // above.
      attrs.replace(9, banner.size(), blinking);
      attrs.replace(49, banner.size(), blinking);
    }
    if (row == 6) attrs.replace(29, banner.size(), blinking);
    EXPECT_EQ(s.Attrs(row), attrs) << "row " << row;
  }
}

// The name becomes part of the test's name, where googletest takes only letters, digits and
// underscores: hence "CtrlF10" without a hyphen. It must also be unique within the list.
struct RefusedKey {
  const char* name;
  int code;
};

void PrintTo(const RefusedKey& k, std::ostream* os) { *os << k.name; }

class BackupRefused : public testing::TestWithParam<std::tuple<Program, RefusedKey>> {};

TEST_P(BackupRefused, EndsAtOnceWithStatusZeroAClearedScreenAndNoFileTouched) {
  const auto [program, key] = GetParam();
  ProgramRun run(program);
  run.Database(SmallDatabase());
  const auto before = run.memory->files();
  run.keys().Key(key.code);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.message, "");
  // The log also records existence and size queries, so an empty one shows more than unchanged
  // files: the run did not even look for the database before the answer.
  EXPECT_TRUE(run.files.log().empty());
  EXPECT_EQ(run.memory->files(), before);
  const PageShot s = run.Shown();
  EXPECT_EQ(s.page, 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.Text(row), std::string(80, ' '));
    // Attributes are compared as well as text, because a page blanked in the warning's red would
    // pass the text check alone.
    EXPECT_EQ(s.Attrs(row), std::string(80, kPlain));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BackupRefused,
    testing::Combine(testing::Values(Program::kA, Program::kB),
                     testing::Values(RefusedKey{"Enter", keys::kEnter}, RefusedKey{"Esc", keys::kEsc},
                                     RefusedKey{"F2", keys::kF2}, RefusedKey{"Letter", 'y'},
                                     RefusedKey{"CtrlF10", keys::kCtrlF10}, RefusedKey{"AltX", 0x2D00},
                                     RefusedKey{"Keypad5", keys::kKeypad5},
                                     RefusedKey{"NoPcCode", keys::kUnmapped})),
    [](const auto& info) {
      return ProgramName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

TEST_P(Startup, TitleScreenUnderTheLocationMenu) {
  ProgramRun run(GetParam());
  run.keys().Key(keys::kF1);
  // An empty command tail is what brings up the menu; Run's default argument would name kDir and
  // skip it. No database is needed, since the run stops before a location is chosen.
  ASSERT_FALSE(run.Run(""));  // the menu waits
  EXPECT_EQ(run.video().visiblePage(), 1);
  const PageShot title = Shoot(run.video(), 0);
  const std::string shade(80, static_cast<char>(178));
  for (int row = 1; row <= 20; ++row) {
    std::string text = shade, attrs(80, kPlain);
    // Sets text and colour together from one 1-based column, so the two expectations cannot drift
    // apart. " * Kestrovanel * " is 17 characters long and so covers columns 31 to 47.
    const auto put = [&](int col, const std::string& t) {
      text.replace(col - 1, t.size(), t);
      attrs.replace(col - 1, t.size(), std::string(t.size(), 0x0E));
    };
    if (row == 6) put(31, " * Kestrovanel * ");
    if (row == 7) put(31, " *     for     * ");
    if (row == 8) put(25, " Tavrel (tm) ");
    EXPECT_EQ(title.Text(row), text) << "row " << row;
    EXPECT_EQ(title.Attrs(row), attrs) << "row " << row;
  }
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(title.Text(row), RowOf({}));
  // The menu on the next page, over the title screen.
  const PageShot menu = run.Shown();
  EXPECT_NE(menu.Text(15).find(" Where is NAME2.DAT located? "), std::string::npos);
  // substr(26, 29) takes columns 27 to 55, the inside of the menu, with each item padded to the
  // full width.
  EXPECT_EQ(menu.Text(16).substr(26, 29), "1.  A:                       ");
  EXPECT_EQ(menu.Text(19).substr(26, 29), "4.  Other                    ");
  // Row 14 of the menu's page equals the title's row, which shows that the page holds a copy of
  // the title screen around the menu.
  EXPECT_EQ(menu.Text(14), title.Text(14));
}

INSTANTIATE_TEST_SUITE_P(Programs, Startup, testing::Values(Program::kA, Program::kB), ParamName);

// The directory a run used: the one of the first database file it opened.
std::string DirectoryUsed(const ProgramRun& run) {
  for (const auto& e : run.files.log()) {
    // Cuts after the last backslash and keeps it: "C:\TVR\DATA\NAME2.DAT" gives "C:\TVR\DATA\".
    // Entries without a backslash are passed over.
    const auto cut = e.name.rfind('\\');
    if (cut != std::string::npos) return e.name.substr(0, cut + 1);
  }
  // No expected directory has this value, so a run that stops at the menu or the prompt, where Run
  // also returns false, still fails the comparison.
  return "<none>";
}

struct Location {
  const char* name;
  const char* tail;
  std::vector<int> keys;  // after F1
  const char* typed;      // typed at the prompt, then Enter; null for none
  const char* directory;
  // Kept last and defaulted so that rows without editing keys can leave it out.
  std::vector<int> editing = {};  // keys after the typed text, before Enter
};

void PrintTo(const Location& l, std::ostream* os) { *os << l.name; }

class ChooseLocation : public testing::TestWithParam<std::tuple<Program, Location>> {};

TEST_P(ChooseLocation, GivesTheDatabaseDirectory) {
  const auto [program, where] = GetParam();
  ProgramRun run(program);
  // The database exists only in the expected directory, so a run that works out another one ends
  // with an error instead of waiting in the browser.
  run.Database(SmallDatabase(), where.directory);
  run.keys().Key(keys::kF1);
  for (int k : where.keys) run.keys().Key(k);
  // Null means that the prompt never appears, while an empty string means that it is answered with
  // Enter alone, as in EmptyLineIsTheRoot.
  if (where.typed != nullptr) {
    run.keys().Type(where.typed);
    for (int k : where.editing) run.keys().Key(k);
    run.keys().Key(keys::kEnter);
  }
  ASSERT_FALSE(run.Run(where.tail));  // reaches the browser, which waits
  EXPECT_EQ(DirectoryUsed(run), where.directory);
  for (const auto& e : run.files.log())
    EXPECT_EQ(e.name.rfind(where.directory, 0), 0u) << e.op << " " << e.name;
}

// A command tail is put in capitals, but typed text keeps its case; a backslash is added only
// where none ends the text. HomeEndDel traced: "xd:\gen", Home and Del remove the x, End and '2'
// append, giving "d:\gen2" and then "d:\gen2\".
INSTANTIATE_TEST_SUITE_P(
    Places, ChooseLocation,
    testing::Combine(
        testing::Values(Program::kA, Program::kB),
        testing::Values(
            Location{"TailBlankThenLowerCase", " c:\\tvr\\data", {}, nullptr, "C:\\TVR\\DATA\\"},
            Location{"TailWithBackslash", "D:\\GEN\\", {}, nullptr, "D:\\GEN\\"},
            Location{"TailTrailingBlankKept", "e:\\my data ", {}, nullptr, "E:\\MY DATA \\"},
            Location{"MenuItem1", "", {'1'}, nullptr, "A:\\"},
            Location{"MenuItem2", "", {'2'}, nullptr, "B:\\"},
            Location{"MenuItem3", "", {'3'}, nullptr, "C:\\TVR\\DATA\\"},
            Location{"MenuDownDownEnter", "", {keys::kDown, keys::kDown, keys::kEnter}, nullptr,
                     "C:\\TVR\\DATA\\"},
            Location{"OtherTypedAsIs", "", {'4'}, "d:\\gen", "d:\\gen\\"},
            Location{"EscAsksToo", "", {keys::kEsc}, "F:\\X\\", "F:\\X\\"},
            Location{"BackspaceTakesBack", "", {'4'}, "G:\\AB\bC", "G:\\AC\\"},
            Location{"EmptyLineIsTheRoot", "", {'4'}, "", "\\"},
            Location{"LeftLeftInserts", "", {'4'}, "d:\\dmo", "d:\\demo\\", {keys::kLeft, keys::kLeft, 'e'}},
            Location{"HomeEndDel", "", {'4'}, "xd:\\gen", "d:\\gen2\\", {keys::kHome, keys::kDel, keys::kEnd, '2'}},
            Location{"RightBackToTheEnd", "", {'4'}, "d:\\ge", "d:\\gen\\",
                     {keys::kLeft, keys::kLeft, keys::kRight, keys::kRight, 'n'}},
            // A letter outside ASCII, typed as its code-page byte, names the
            // host's directory of that letter.
            Location{"TypedLetterInTheHostsEncoding", "", {'4'}, "d:\\M\x81ller", "d:\\M\xC3\xBCller\\"})),
    [](const auto& info) {
      return ProgramName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

TEST(LocationPrompt, EchoesInBrightWhiteOnBlackBelowTheMenu) {
  ProgramRun run(Program::kA);
  run.keys().Key(keys::kF1).Key('4').Type("abc").Key(keys::kBackspace);
  ASSERT_FALSE(run.Run(""));
  const PageShot s = run.Shown();
  EXPECT_EQ(s.page, 1);
  EXPECT_EQ(s.Text(21), RowOf({{25, "Location of NAME2.DAT: ab"}}));
  // The prompt and "ab" take 25 columns, 25 to 49; the 26th bright cell is column 50, where the
  // cursor stands after the Backspace.
  EXPECT_EQ(s.Attrs(21).substr(24, 26), std::string(26, 0x0F));
  EXPECT_EQ(run.video().cursorRow(), 21);
  EXPECT_EQ(run.video().cursorCol(), 50);
}

TEST(LocationPrompt, AMissingTypedDirectoryIsNamedAsItWasEchoed) {
  ProgramRun run(Program::kA);
  // The byte 0x81 is u-umlaut in code page 437, and the message must carry it as UTF-8, C3 BC. The
  // hex escape ends at the "l" because that is no hex digit; a letter from a to f there would be
  // swallowed into it.
  run.keys().Key(keys::kF1).Key('4').Type("q:\\M\x81ller").Key(keys::kEnter);
  ASSERT_TRUE(run.Run(""));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.message.find("q:\\M\xC3\xBCller\\NAME2.DAT"), std::string::npos) << run.message;
  EXPECT_EQ(run.message.find('\x81'), std::string::npos) << run.message;
}

TEST(LocationPrompt, IsBlankedInPlainColoursBeforeTheMenuCloses) {
  ProgramRun run(Program::kB);
  run.Database(SmallDatabase(), "X:\\");
  PageSwitchRecorder pages(run.video());
  // The recorder must be attached before Run, because it copies both pages at the moment of each
  // switch; the menu's page could be redrawn later.
  run.Watch(pages);
  run.keys().Key(keys::kF1).Key('4').Type("x:").Key(keys::kEnter);
  ASSERT_FALSE(run.Run(""));
  // The first switch back to page 0 is the menu closing.
  const auto closing = std::find_if(pages.switches.begin(), pages.switches.end(),
                                    [](const auto& sw) { return sw.shown.page == 0; });
  // Has to stop the test here, since closing is dereferenced next and end() points at no switch.
  ASSERT_NE(closing, pages.switches.end());
  const PageShot& menu = closing->left;
  // The blanked stretch is 80 cells running over the row's end: 56 from column 25 of row 21, then
  // the first 24 of row 22.
  EXPECT_EQ(menu.Text(21).substr(24), std::string(56, ' '));
  EXPECT_EQ(menu.Attrs(21).substr(24), std::string(56, kPlain));
  EXPECT_EQ(menu.Text(22).substr(0, 24), std::string(24, ' '));
  EXPECT_EQ(menu.Attrs(22).substr(0, 24), std::string(24, kPlain));
  // The database was stored under "X:\", yet "x:" finds it: case does not matter for finding the
  // files, but the typed spelling is the one passed on.
  EXPECT_EQ(DirectoryUsed(run), "x:\\");  // exactly as typed
}

TEST(CommandTail, LosesLeadingBlanksAndGetsCapitals) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"", ""},
                        {"   ", ""},
                        {" c:\\tvr\\data", "C:\\TVR\\DATA"},
                        {"d:\\gen\\  ", "D:\\GEN\\  "},
                        {"\xE4z", "\xE4Z"},  // CP437 letters stay as they are
                        {"\tx", "\tX"}};
  for (const Case& c : cases) EXPECT_EQ(NormaliseCommandTail(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace k4::drivertest

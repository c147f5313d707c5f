// Escape sequences whose bytes come apart, as over a slow link: bytes and
// their times in, keys and mouse reports out.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/term_input.h"
#include "platform/termkeys.h"

namespace k4 {
namespace {

namespace ck = curses_keys;
using namespace std::chrono_literals;
using Clock = TermInputAssembler::Clock;

// The gaps in the table below are measured against this value: 90 ms keeps a sequence together,
// 100 ms already ends it.
constexpr auto kDelay = 100ms;

// One read: characters (or a key ncurses decoded) arriving together.
struct Step {
  // All characters of a step are fed with this one time, so a step has no gap inside it.
  int atMs;
  std::u32string chars;
  // 0 stands for no decoded key. When it is set, the key is fed after the characters of the same
  // step.
  int cursesKey = 0;
};
struct Case {
  const char* what;
  std::vector<Step> steps;
  std::vector<TermEvent> events;  // after a long quiet at the end
};

// A key event is one whose mouse part is empty; the comparison in the tests covers both parts.
TermEvent K(int code) { return {code, std::nullopt}; }
// A mouse event carries key code 0, and here a plain press of button 0: no motion, no release, no
// wheel.
TermEvent Mouse(int col, int row) { return {0, MouseReport{col, row, 0, false, false, false}}; }
// Times are counted from the clock's epoch, so no test reads the real clock or has to sleep.
Clock::time_point At(int ms) { return Clock::time_point{} + std::chrono::milliseconds(ms); }

TEST(TermInput, SequencesWhosePartsComeApart) {
  // These codes hold the scan code in the high byte and 0 in the low one: X is scan code 45, or
  // 0x2D, which gives 0x2D00.
  const int kAltX = 0x2D00, kAltBracket = 0x1A00, kF5 = 0x3F00;
  const Case cases[] = {
      {"up in one piece", {{0, U"\x1b[A"}}, {K(keys::kUp)}},
      {"ESC, then the rest 90 ms later", {{0, U"\x1b"}, {90, U"[A"}}, {K(keys::kUp)}},
      {"every byte 90 ms after the one before", {{0, U"\x1b"}, {90, U"["}, {180, U"A"}}, {K(keys::kUp)}},
      {"60 ms apart, once read as Esc and text", {{0, U"\x1b["}, {60, U"B"}}, {K(keys::kDown)}},
      {"F5 over three gaps", {{0, U"\x1b["}, {80, U"1"}, {160, U"5"}, {240, U"~"}}, {K(kF5)}},
      {"a gap of the whole delay ends it", {{0, U"\x1b"}, {100, U"[A"}},
       {K(keys::kEsc), K('['), K('A')}},
      {"a lone Esc", {{0, U"\x1b"}}, {K(keys::kEsc)}},
      {"Esc, then typing at a human pace", {{0, U"\x1b"}, {300, U"ab"}}, {K(keys::kEsc), K('a'), K('b')}},
      {"Esc Esc", {{0, U"\x1b\x1b"}}, {K(keys::kEsc), K(keys::kEsc)}},
      {"Alt+x", {{0, U"\x1bx"}}, {K(kAltX)}},
      {"Alt+x apart", {{0, U"\x1b"}, {50, U"x"}}, {K(kAltX)}},
      {"Alt+[ with nothing after it", {{0, U"\x1b["}}, {K(kAltBracket)}},
      {"Alt+[ and then Enter", {{0, U"\x1b["}, {10, U"\r"}}, {K(kAltBracket), K(keys::kEnter)}},
      {"a control character breaks a fragment off", {{0, U"\x1b[1"}, {10, U"\r"}}, {K(keys::kEnter)}},
      {"two keys in one read", {{0, U"\x1b[A\x1b[B"}}, {K(keys::kUp), K(keys::kDown)}},
      {"a key ncurses decoded", {{0, U"", ck::kUp}}, {K(keys::kUp)}},
      {"ESC just before a key ncurses decoded", {{0, U"\x1b"}, {5, U"", ck::kUp}}, {K(keys::kUnmapped)}},
      {"ESC long before a key ncurses decoded", {{0, U"\x1b"}, {500, U"", ck::kUp}},
       {K(keys::kEsc), K(keys::kUp)}},
      {"a fragment broken off by a decoded key", {{0, U"\x1b[1"}, {5, U"", ck::kDown}}, {K(keys::kDown)}},
      {"a resize while a sequence waits", {{0, U"\x1b"}, {10, U"", ck::kResize}, {20, U"[A"}}, {K(keys::kUp)}},
      {"ESC and a letter beyond ASCII", {{0, U"\x1b"}, {10, U"é"}}, {K(keys::kUnmapped)}},
      {"a letter beyond ASCII breaks a fragment", {{0, U"\x1b[1"}, {10, U"é"}}, {K(0x82)}},
      {"a character with no glyph", {{0, U"€"}}, {K(keys::kUnmapped)}},
      {"a focus report is no key", {{0, U"\x1b[I"}}, {}},
      {"a mouse report apart", {{0, U"\x1b[<0;"}, {50, U"5;6M"}}, {Mouse(5, 6)}},
      {"an old mouse report apart", {{0, U"\x1b[M "}, {50, U"%&"}}, {Mouse(5, 6)}},
  };
  for (const Case& c : cases) {
    // Each case gets a new assembler, so bytes left waiting by one case can't join the next.
    TermInputAssembler input{TermKeyDecoder(), kDelay};
    int last = 0;
    for (const Step& step : c.steps) {
      for (char32_t ch : step.chars) input.TakeCharacter(ch, At(step.atMs));
      if (step.cursesKey != 0) input.TakeCursesKey(step.cursesKey, At(step.atMs));
      last = step.atMs;
    }
    // Ten seconds past the last step is far beyond the delay, so a sequence still waiting has to
    // be settled here: a lone ESC becomes the Esc key, an unfinished ESC [ becomes Alt+[.
    input.TakeQuiet(At(last + 10000));
    EXPECT_EQ(input.TakeEvents(), c.events) << c.what;
    // An empty deadline shows that nothing is left waiting after the events were taken.
    EXPECT_EQ(input.deadline(), std::nullopt) << c.what;
  }
}

// A lone Esc acts as soon as the delay has run out from its byte, and not
// before; each further byte of a sequence starts the delay again.
TEST(TermInput, TheDelayRunsFromTheLastByte) {
  TermInputAssembler input{TermKeyDecoder(), kDelay};
  EXPECT_EQ(input.deadline(), std::nullopt);
  input.TakeCharacter(0x1B, At(1000));
  EXPECT_EQ(input.deadline(), At(1100));
  // One millisecond before the deadline of 1100 nothing may come out; at exactly 1100 the Esc
  // does, so the end of the delay counts as elapsed.
  input.TakeQuiet(At(1099));
  EXPECT_TRUE(input.TakeEvents().empty());
  input.TakeQuiet(At(1100));
  EXPECT_EQ(input.TakeEvents(), std::vector<TermEvent>{K(keys::kEsc)});
  EXPECT_EQ(input.deadline(), std::nullopt);

  input.TakeCharacter(0x1B, At(2000));
  input.TakeCharacter('[', At(2090));
  EXPECT_EQ(input.deadline(), At(2190));
  // The '[' at 2090 moved the deadline to 2190, so 2189 is still in time. The '1' then moves it to
  // 2289, the quiet at 2288 is again one short, and '~' completes ESC [ 1 ~, which is Home.
  input.TakeQuiet(At(2189));
  input.TakeCharacter('1', At(2189));
  input.TakeQuiet(At(2288));
  input.TakeCharacter('~', At(2288));
  EXPECT_EQ(input.TakeEvents(), std::vector<TermEvent>{K(keys::kHome)});
}

// The delay the user sets (ESCDELAY) is the one waited: a gap just short
// of it keeps a sequence together, a gap of it parts one.
TEST(TermInput, TheDelayIsTheOneGiven) {
  for (const int delay : {25, 400}) {
    for (const int gap : {delay - 1, delay}) {
      TermInputAssembler input{TermKeyDecoder(), std::chrono::milliseconds(delay)};
      input.TakeCharacter(0x1B, At(0));
      input.TakeCharacter('[', At(gap));
      // Both gaps are equal. With a delay of 25 and a gap of 24 the bytes come at 0, 24 and 48:
      // the whole takes longer than the delay, yet stays one key because each gap is shorter. No
      // TakeQuiet comes between, so TakeCharacter itself must notice a gap of 25.
      input.TakeCharacter('A', At(2 * gap));
      input.TakeQuiet(At(10000));
      const std::vector<TermEvent> together = {K(keys::kUp)};
      const std::vector<TermEvent> apart = {K(keys::kEsc), K('['), K('A')};
      EXPECT_EQ(input.TakeEvents(), gap < delay ? together : apart) << delay << " ms, gap " << gap;
    }
  }
}

}  // namespace
}  // namespace k4

// The edit popup: a framed box on the next display page over the browser,
// the line editor for the new text, and the reference rewrite's progress on
// rows 23 to 25 and in the popup's "Number: " line.
#include <cstdio>
#include <string_view>

#include "driver/browser.h"
#include "driver/screens.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "textui/BIOSCALL.h"
#include "textui/textui.h"

namespace k4 {

namespace {

constexpr int kTop = 10, kBottom = 15, kLeft = 25, kInside = 29;
constexpr int kTextCol = 27;
constexpr char kNoPageLeft[] = "Error: Windows - not enough video pages";

std::string Count4(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", n);  // five digits and more print wider
  return text;
}

void ShowNumber(Machine& m, int n) { PrintAt(m, 12, kTextCol, "Number: " + Count4(n)); }

void DrawBox(Machine& m) {
  m.video.SetCursorVisible(false);
  const std::string edge(kInside, static_cast<char>(196));
  const std::string side(1, static_cast<char>(179));
  SetColours(m, kPopupFrameColours);
  PrintAt(m, kTop, kLeft, "\xDA" + edge + "\xBF");
  for (int row = kTop + 1; row < kBottom; ++row) {
    SetColours(m, kPopupFrameColours);
    PrintAt(m, row, kLeft, side);
    SetColours(m, kNormalColours);
    m.video.Print(std::string(kInside, ' '));
    SetColours(m, kPopupFrameColours);
    m.video.Print(side);
  }
  SetColours(m, kPopupFrameColours);
  PrintAt(m, kBottom, kLeft, "\xC0" + edge + "\xD9");
}

// The rewrite's progress as the popup shows it.
class RewriteScreen : public RewriteProgress {
 public:
  explicit RewriteScreen(Machine& m) : m_(m) {}
  void Start() override {
    SetColours(m_, kNormalColours);
    for (int row = 23; row <= 25; ++row) PrintAt(m_, row, 1, std::string(79, ' '));
  }
  // Drawn at every record of a pass, so the labels go to the adapter as
  // they stand, with no string made for them.
  void IndividualStep(int i, int count) override {
    SetColours(m_, kPlainColours);
    Label("Checking INDIVD2.DAT");
    ShowProgress(m_, i, count);
  }
  void MarriageStep(int i, int count) override {
    SetColours(m_, kPlainColours);
    // The trailing blanks cover the end of the longer individual label.
    Label("Checking MARR2.DAT    ");
    ShowProgress(m_, i, count);
  }
  void Remaining(int stillToFind) override {
    SetColours(m_, kNormalColours);
    ShowNumber(m_, stillToFind);
  }
  void BetweenPasses() override { ClearProgress(m_); }
  void AfterMarriageRecord() override { SetColours(m_, kNormalColours); }

 private:
  void Label(std::string_view text) {
    m_.video.SetCursor(23, 1);
    m_.video.Print(text);
  }

  Machine& m_;
};

}  // namespace

void EditName(BrowserContext& ctx, int key, int cur) {
  Machine& m = ctx.machine;
  std::int16_t mode = 0, columns = 0, page = 0;
  GetVideoState(m, mode, columns, page);
  const int p = page;
  const int q = p + 1;
  if (q > 7) {
    m.video.SetActivePage(0);
    m.video.SetVisiblePage(0);
    m.video.Print(kNoPageLeft, true);
    throw ProgramEnd(1, kNoPageLeft);
  }
  m.video.CopyPage(p, q);
  m.video.SetActivePage(q);
  DrawBox(m);
  m.video.SetVisiblePage(q);

  const NameEntry entry = ctx.edit.table.ReadNameEntry(cur);
  SetColours(m, kNormalColours);
  PrintAt(m, 11, kTextCol, "Old Name: " + entry.text);
  ShowNumber(m, entry.uses);
  m.video.SetCursor(14, kTextCol);
  m.video.Print(ctx.newNameLabel);

  RewriteScreen progress(m);
  if (key == keys::kCtrlF10) {
    m.video.SetColours(kNormalColours.fg + kBlink, kNormalColours.bg);
    m.video.Print("Deleting name");
    SetColours(m, kNormalColours);
    ApplyEdit(ctx.edit, cur, "", EditDecision{EditOutcome::kDelete, 0}, progress);
  } else {
    std::string text;
    std::int16_t status = 0;
    EditLine(m, text, status, kMostTyped);
    ApplyEdit(ctx.edit, cur, text, ClassifyNewText(ctx.edit.table, cur, text), progress);
  }

  m.video.SetActivePage(p);
  m.video.SetVisiblePage(p);
}

}  // namespace k4

// The part of the real terminal's console that every host shares: when
// the page is shown, and how the console is given back.
#include "console_shared.h"

#include "platform/terminal.h"

namespace k4 {

namespace terminal {

// Draws the video adapter's visible page on the terminal and gives the terminal back once.
// ShowFirstPage registers the console as the adapter's observer; from then on ScreenChanged and
// PollKey both lead to Present, which draws the page or the too-small message. These three do
// nothing once Restore has cleared active_.
std::array<std::string, 3> TooSmallLines(int columns, int rows, const VideoAdapter& video) {
  return {
      "The screen has " + std::to_string(columns) + " columns and " + std::to_string(rows) + " rows;",
      "this program needs at least " + std::to_string(video.columns()) + " columns and " +
          std::to_string(video.rows()) + " rows.",
      "Make the window larger, or press Ctrl-C to leave.",
  };
}

ProgramEnd TooSmall(const VideoAdapter& video) {
  return ProgramEnd(1, "the terminal is smaller than " + std::to_string(video.columns()) + " by " +
                           std::to_string(video.rows()));
}

bool UnderlineCursor(const VideoAdapter& video) { return video.cursorStart() >= 6; }

}  // namespace terminal

namespace {
constexpr auto kPresentInterval = std::chrono::milliseconds(30);
}  // namespace

void TerminalConsole::ShowFirstPage() {
  try {
    WaitUntilLargeEnough();
    video_.SetObserver(this);
    Present();
  } catch (...) {
    Restore();
    throw;
  }
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::Restore() {
  if (!active_) return;
  // Cleared first, so that the destructor's call returns at once when ShowFirstPage has already
  // restored after an exception.
  active_ = false;
  video_.SetObserver(nullptr);
  GiveBack();
}

int TerminalConsole::PollKey() {
  if (!active_) return 0;
  NoticeResize();
  if (!LargeEnough()) WaitUntilLargeEnough();
  Pump();
  Present();
  if (keys_.empty()) return 0;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalConsole::ScreenChanged() {
  if (!active_) return;
  // A flip to another page is drawn at once. A change to the shown page 10 ms after the last
  // drawing is left for a later change or the next PollKey.
  if (video_.visiblePage() != shownPage_ || std::chrono::steady_clock::now() - lastPresent_ >= kPresentInterval) {
    Present();
  }
}

void TerminalConsole::Present() {
  if (!active_) return;
  if (!LargeEnough()) {
    ShowTooSmall();
    return;
  }
  const int page = video_.visiblePage();
  DrawPage(page);
  shadowValid_ = true;
  shownPage_ = page;
  lastPresent_ = std::chrono::steady_clock::now();
}

}  // namespace k4

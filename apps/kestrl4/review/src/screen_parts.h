// Pieces the review's screens share: the window they are drawn in, text
// fitted to it, and UTF-8 report text brought back to the code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "textui/textui.h"

namespace k4 {

// The review's screens fill the adapter, whatever its size (25 by 80 at
// least): a framed window from the top row to the fifth from the bottom,
// then a status line, two lines of keys and a line for messages.
struct ScreenLayout {
  explicit ScreenLayout(const Machine& m)
      : columns(m.video.columns()), inner(columns - 4), body(m.video.rows() - 6), statusRow(m.video.rows() - 3) {}
  int columns;    // of the screen
  int inner;      // the text inside the window
  int body;       // rows of text inside the window, from row 2
  int statusRow;  // then the keys on the two rows below, the messages on the last
  int keysRow() const { return statusRow + 1; }
  int messageRow() const { return statusRow + 3; }
};

// A window of the programs' make: a double frame in yellow on blue.
WindowDef ReviewWindow(int top, int left);

// CP437 text cut or padded with blanks to `width`.
std::string Fitted(std::string_view cp437, int width);

// The tool's report text (UTF-8) in CP437; a text holding a character the
// code page lacks with "?" for every byte past ASCII.
std::string ToScreen(std::string_view utf8);

// Text broken into lines of at most `width`, at blanks where it can be, the
// lines after the first indented by `indent`.
std::vector<std::string> Wrapped(const std::string& cp437, int width, int indent);

// Shows `lines` in the layout's window, as many as it holds from `first`,
// with the title and the footer; the window stays open.
void ShowPageWindow(Machine& m, const std::vector<std::string>& lines, int first, const std::string& title,
                    const std::string& footer);

}  // namespace k4

// Pieces the review's screens share: the window they are drawn in, text
// fitted to it, and UTF-8 report text brought back to the code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "textui/textui.h"

namespace k4 {

constexpr int kInnerWidth = 76;  // the text inside a window as wide as the screen
constexpr int kBodyRows = 19;    // rows 2 to 20, inside the frame of rows 1 and 21

// A window of the programs' make: a double frame in yellow on blue.
WindowDef ReviewWindow(int top, int left);

// CP437 text cut or padded with blanks to `width`.
std::string Fitted(std::string_view cp437, int width);

// The tool's report text (UTF-8) in CP437, a character the code page lacks
// as "?".
std::string ToScreen(std::string_view utf8);

// Text broken into lines of at most `width`, at blanks where it can be, the
// lines after the first indented by `indent`.
std::vector<std::string> Wrapped(const std::string& cp437, int width, int indent);

// Shows `lines` in a framed window over the whole screen, 19 at a time from
// `first`, with the title and the footer; the window stays open.
void ShowPageWindow(Machine& m, const std::vector<std::string>& lines, int first, const std::string& title,
                    const std::string& footer);

}  // namespace k4

// The keyboard readers, the line editor and printing at a position.
#include <algorithm>

#include "textui/textui.h"

namespace k4 {

namespace {

// Cursor shapes: a low underline while inserting, a tall block while
// overwriting.
constexpr int kInsertStart = 6, kOverwriteStart = 1, kShapeStop = 7;

bool BlankAt(const std::string& text, int p) {
  // A position at or after the end of the text counts as not blank.
  return p < static_cast<int>(text.size()) && text[static_cast<std::size_t>(p)] == ' ';
}

int WordRight(const std::string& text, int p) {
  const int length = static_cast<int>(text.size());
  while (p < length - 1 && !BlankAt(text, p)) ++p;
  while (p < length - 1 && BlankAt(text, p)) ++p;
  return p;
}

int WordLeft(const std::string& text, int p) {
  while (p > 0 && !BlankAt(text, p)) --p;
  while (p > 0 && BlankAt(text, p)) --p;
  while (p > 0 && !BlankAt(text, p)) --p;
  if (p > 0) ++p;
  return p;
}

}  // namespace

int PollKey(Machine& m) {
  // Scan codes of 128 and more make negative 16-bit key codes.
  return static_cast<std::int16_t>(m.keyboard.PollKey());
}

int WaitKey(Machine& m) {
  for (;;) {
    const int key = PollKey(m);
    if (key != 0) return key;
    m.keyboard.WaitForInput();
  }
}

void PrintAt(Machine& m, int row, int col, const std::string& text, bool lineBreak) {
  m.video.SetCursor(row, col);
  m.video.Print(text, lineBreak);
}

void EditorBeep(Machine& m) { m.speaker.Tone(999, 55); }

void EditLine(Machine& m, std::string& text, std::int16_t& status, std::int16_t maxLen) {
  const int originRow = m.video.cursorRow(), originCol = m.video.cursorCol();
  int p = 0;
  bool insert = true;
  for (;;) {
    m.video.SetCursorVisible(false);
    PrintAt(m, originRow, originCol, text);
    m.video.SetCursor(originRow, originCol + p);
    m.video.SetCursorShape(insert ? kInsertStart : kOverwriteStart, kShapeStop);
    m.video.SetCursorVisible(true);

    const int key = WaitKey(m);
    const int length = static_cast<int>(text.size());
    if (key == keys::kEnter) {
      status = 0;
      break;
    }
    switch (key) {
      case keys::kIns:
        insert = !insert;
        break;
      case keys::kBackspace:
        // The blank appended keeps the length, so reprinting from the origin
        // covers the cell the text no longer fills.
        if (p > 0) {
          if (p - 1 < length) {
            text.erase(static_cast<std::size_t>(p - 1), 1);
            text.push_back(' ');
          }
          --p;
        }
        break;
      case keys::kDel:
        if (p < length) {
          text.erase(static_cast<std::size_t>(p), 1);
          text.push_back(' ');
        }
        break;
      case keys::kLeft:
        if (p > 0) --p;
        break;
      case keys::kRight:
        if (p < length - 1) ++p;
        break;
      case keys::kHome:
        p = 0;
        break;
      case keys::kEnd:
        p = std::max(length - 1, 0);
        break;
      case keys::kCtrlRight:
        p = WordRight(text, p);
        break;
      case keys::kCtrlLeft:
        p = WordLeft(text, p);
        break;
      default:
        if (key >= 32 && key <= 255) {
          const char c = static_cast<char>(key);
          if (insert) {
            // Beyond the end the character joins the end of the text.
            text.insert(static_cast<std::size_t>(std::min(p, length)), 1, c);
            if (length + 1 > maxLen) text.resize(static_cast<std::size_t>(std::max<int>(maxLen, 0)));
          } else if (p < length) {
            // Overwriting only replaces an existing character; past the end
            // nothing is stored, though the cursor still moves on.
            text[static_cast<std::size_t>(p)] = c;
          }
          if (p < maxLen) {
            ++p;
          } else {
            EditorBeep(m);
          }
        } else {
          EditorBeep(m);
        }
        break;
    }
  }
  text.erase(text.find_last_not_of(' ') + 1);
}

}  // namespace k4

// The keyboard readers, the line editor and printing at a position.
#include <algorithm>
#include <string_view>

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
        if (keys::IsTypedCharacter(key)) {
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

std::string ReadLine(Machine& m, int maxLen) {
  const int originRow = m.video.cursorRow(), originCol = m.video.cursorCol();
  const int width = m.video.columns();
  // The cell of character offset k, the line running on past the last column.
  const auto place = [&](int k) {
    const int linear = (originCol - 1) + k;
    m.video.SetCursor(originRow + linear / width, linear % width + 1);
  };
  std::string line;
  int p = 0;
  bool insert = true;
  int shown = 0;  // cells the last echo covered
  for (;;) {
    const int length = static_cast<int>(line.size());
    if (length < shown) {
      place(length);
      m.video.Print(std::string(static_cast<std::size_t>(shown - length), ' '));
    }
    shown = length;
    place(p);
    m.video.SetCursorShape(insert ? kInsertStart : kOverwriteStart, kShapeStop);
    m.video.SetCursorVisible(true);

    const int key = WaitKey(m);
    bool changed = false;  // from offset `from` on
    int from = p;
    switch (key) {
      case keys::kEnter:
        return line;
      case keys::kIns:
        insert = !insert;
        break;
      case keys::kBackspace:
        if (p > 0) {
          line.erase(static_cast<std::size_t>(--p), 1);
          from = p;
          changed = true;
        }
        break;
      case keys::kDel:
        if (p < length) {
          line.erase(static_cast<std::size_t>(p), 1);
          changed = true;
        }
        break;
      case keys::kLeft:
        if (p > 0) --p;
        break;
      case keys::kRight:
        if (p < length) ++p;
        break;
      case keys::kHome:
        p = 0;
        break;
      case keys::kEnd:
        p = length;
        break;
      case keys::kCtrlRight:
        // With a blank after the end, the last word is left for the end.
        p = WordRight(line + ' ', p);
        break;
      case keys::kCtrlLeft:
        p = WordLeft(line, p);
        break;
      default:
        if (keys::IsTypedCharacter(key)) {
          const char c = static_cast<char>(key);
          if (insert && length < maxLen) {
            line.insert(static_cast<std::size_t>(p++), 1, c);
            changed = true;
          } else if (!insert && p < length) {
            line[static_cast<std::size_t>(p++)] = c;
            changed = true;
          } else if (!insert && p < maxLen) {
            line.push_back(c);
            ++p;
            changed = true;
          }
        }
        break;
    }
    if (changed) {
      m.video.SetCursorVisible(false);
      place(from);
      m.video.Print(std::string_view(line).substr(static_cast<std::size_t>(from)));
    }
  }
}

}  // namespace k4

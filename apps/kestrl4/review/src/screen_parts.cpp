#include "screen_parts.h"

#include "kestrl4/csv.h"

namespace k4 {

WindowDef ReviewWindow(int top, int left) {
  WindowDef def;
  def.edge = 2;
  def.top = static_cast<std::int16_t>(top);
  def.left = static_cast<std::int16_t>(left);
  def.frameFg = 14;
  def.frameBg = 1;
  def.textFg = 7;
  def.textBg = 1;
  def.highFg = 14;
  def.highBg = 4;
  def.titleFg = 14;
  def.titleBg = 1;
  def.footFg = 14;
  def.footBg = 1;
  return def;
}

std::string Fitted(std::string_view cp437, int width) {
  std::string out(cp437.substr(0, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

std::string ToScreen(std::string_view utf8) {
  // The reports' texts come from the code page, so they go back whole; a
  // character from elsewhere shows as "?" byte by byte rather than lose the line.
  if (const auto cp437 = Utf8ToCp437(utf8)) return *cp437;
  std::string out(utf8);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return out;
}

std::vector<std::string> Wrapped(const std::string& cp437, int width, int indent) {
  std::vector<std::string> lines;
  std::string rest = cp437;
  int room = width;
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  while (static_cast<int>(rest.size()) > room) {
    // At the last blank (dropped) or after the last comma that fits; else
    // where the room ends.
    std::size_t cut = static_cast<std::size_t>(room), skip = 0;
    for (std::size_t k = static_cast<std::size_t>(room); k > 0; --k) {
      if (rest[k] == ' ') {
        cut = k;
        skip = 1;
        break;
      }
      if (rest[k - 1] == ',') {
        cut = k;
        break;
      }
    }
    lines.push_back((lines.empty() ? "" : pad) + rest.substr(0, cut));
    rest = rest.substr(cut + skip);
    room = width - indent;
  }
  lines.push_back((lines.empty() ? "" : pad) + rest);
  return lines;
}

void ShowPageWindow(Machine& m, const std::vector<std::string>& lines, int first, const std::string& title,
                    const std::string& footer) {
  const ScreenLayout layout(m);
  WindowLines body;
  for (int row = 0; row < layout.body; ++row) {
    const std::size_t k = static_cast<std::size_t>(first + row);
    body.lines.push_back(Fitted(k < lines.size() ? lines[k] : "", layout.inner));
  }
  WindowDef def = ReviewWindow(1, 1);
  // A title or footer wider than the window would widen it off the screen.
  const auto edge = [&](const std::string& text) {
    return text.empty() ? text : " " + text.substr(0, static_cast<std::size_t>(layout.inner - 4)) + " ";
  };
  OpenWindow(m, def, body, edge(title), edge(footer));
}

}  // namespace k4

#include "report_buffer.h"

#include <array>

#include "platform/cp437.h"

namespace k4 {
namespace {

struct GlyphTable {
  GlyphTable() {
    for (int b = 0; b < 256; ++b) {
      const std::string utf8 = Utf8(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
      Glyph& g = glyphs[static_cast<std::size_t>(b)];
      g.length = static_cast<std::uint8_t>(utf8.size());
      for (std::size_t i = 0; i < 3; ++i) g.bytes[i] = i < utf8.size() ? utf8[i] : '\0';
    }
  }
  std::array<Glyph, 256> glyphs;
};

}  // namespace

void ReportBuffer::MakeRoom(std::size_t bytes) {
  if (sink_ != nullptr) {
    Finish();
    if (bytes <= capacity_) return;
  }
  const std::size_t capacity = std::max(capacity_ * 2, used_ + bytes);
  auto text = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(text.get(), text_.get(), used_);
  text_ = std::move(text);
  capacity_ = capacity;
}

const Glyph* Cp437Glyphs() {
  static const GlyphTable table;
  return table.glyphs.data();
}

}  // namespace k4

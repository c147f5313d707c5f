/*
 * Holds the slower parts of ReportBuffer: making room when a request does not fit, the glyph table
 * behind PutUtf8, and the writing of one report by several threads. The table is built on the
 * first call of Cp437Glyphs and then shared. In WriteInShares each writer has a buffer to itself,
 * and the kept ones are joined only after the run.
 */
#include "report_buffer.h"

#include <array>

#include "alongside.h"
#include "platform/cp437.h"

namespace k4 {
namespace {

struct GlyphTable {
  GlyphTable() {
    for (int b = 0; b < 256; ++b) {
      const std::string utf8 = Utf8(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
      Glyph& g = glyphs[static_cast<std::size_t>(b)];
      g.length = static_cast<std::uint8_t>(utf8.size());
      // The bytes past the length are set to zero because PutUtf8 copies all three and then moves
      // on by the length alone.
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
  // With 256 bytes of capacity, 200 used and 100 asked for, the new capacity is 512; a request of
  // 1000 would make it 1200.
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

void WriteInShares(SideThreads& side, ReportBuffer& out, const std::vector<std::size_t>& from, std::size_t roomEach,
                   const std::function<void(std::size_t first, std::size_t last, ReportBuffer& to)>& write) {
  std::vector<std::unique_ptr<ReportBuffer>> kept;
  std::vector<std::function<void()>> tasks = {[&] { write(from[0], from[1], out); }};
  for (std::size_t k = 1; k + 1 < from.size(); ++k) {
    if (from[k] == from[k + 1]) continue;
    kept.push_back(std::make_unique<ReportBuffer>((from[k + 1] - from[k]) * roomEach + 100));
    // The pointer stays good while kept grows, since only the unique_ptrs move, not the buffers.
    tasks.push_back([&, k, to = kept.back().get()] { write(from[k], from[k + 1], *to); });
  }
  side.Run(tasks);
  for (const auto& share : kept) out.Append(share->Text());
}

}  // namespace k4

// The record codecs: an individual or marriage record decoded and encoded
// again gives back every byte, each name slot and the status byte are the
// bytes the layout names; a work record keeps its name up to the first NUL
// and its four integers; a name record's links and text are the bytes its
// layout names, and it keeps them encoded again with either fill. The first
// input byte chooses the record (a work record and a name record from the
// same bytes), the rest are its bytes (zero beyond the input).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "dbfiles/nametable.h"
#include "dbfiles/records.h"

namespace {

// Aborts instead of returning a failure, so the process stops at the first broken rule with its
// message on stderr.
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "record codec: %s\n", what);
    std::abort();
  }
}

// Reads the low byte first, with the offset counted from 0, apart from the codec's own
// DecodeInt16, whose positions count from 1. The bytes FE FF give 0xFFFE, which the cast turns
// into -2.
std::int16_t Int16At(std::span<const std::uint8_t> bytes, int offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

// The span must be exactly one record long, since its size also sets the size of the encoded copy.
template <typename Record>
void RoundTrip(const std::vector<k4::FieldSpec>& layout, std::span<const std::uint8_t> bytes, int slots) {
  Record record;
  k4::DecodeRecord(layout, bytes, record);
  // The 0xEE filling exposes a byte that EncodeRecord leaves unwritten: it differs from the input
  // unless the input holds 0xEE there too.
  std::vector<std::uint8_t> again(bytes.size(), 0xEE);
  k4::EncodeRecord(layout, record, again);
  Require(std::equal(again.begin(), again.end(), bytes.begin()), "a record does not encode to its bytes");

  // Slots are numbered from 1 in the order the layout lists them, the numbering that record.slot()
  // takes.
  int slot = 0;
  for (const k4::FieldSpec& f : layout) {
    if (f.role == k4::FieldRole::kNameSlot) {
      ++slot;
      Require(record.slot(slot) == Int16At(bytes, f.offset), "a name slot is not its two bytes");
    } else if (f.role == k4::FieldRole::kStatus) {
      // The cast keeps bytes from 0x80 up comparable: as a signed char, 0x80 would be -128 and not
      // 128.
      Require(static_cast<std::uint8_t>(record.status()) == bytes[f.offset], "the status is not its byte");
      Require(record.deleted() == (bytes[f.offset] == 'D'), "deleted is not a status of D");
    }
  }
  Require(slot == slots, "the layout does not have its name slots");

  // A changed slot changes its two bytes and nothing else.
  for (int s = 1; s <= slots; ++s) {
    Record changed = record;
    // Inverting all 16 bits changes both bytes whatever the value, 0x0102 becoming 0xFEFD, so the
    // count below must be exactly 2. Adding 1 would often change only one byte.
    changed.slot(s) = static_cast<std::int16_t>(~record.slot(s));
    k4::EncodeRecord(layout, changed, again);
    int differing = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) differing += again[i] != bytes[i] ? 1 : 0;
    Require(differing == 2, "a changed slot changed other bytes");
  }
}

void WorkRecord(std::span<const std::uint8_t> bytes) {
  const k4::NameEntry entry = k4::DecodeWorkRecord(bytes);
  Require(entry.text == k4::NameFieldText(bytes.first(17)), "the work record's name is not its field");
  Require(entry.uses == Int16At(bytes, 17) && entry.number == Int16At(bytes, 19) &&
              entry.left == Int16At(bytes, 21) && entry.right == Int16At(bytes, 23),
          "the work record's integers are not their bytes");
  const auto encoded = k4::EncodeWorkRecord(entry);
  Require(k4::DecodeWorkRecord(encoded) == entry, "a work record does not decode to its entry");
  // The comparison starts at byte 17 because name bytes after the first NUL are not kept in the
  // entry and come back as zeros. A name filling all 17 bytes has no NUL, and the loop below then
  // checks nothing.
  Require(std::equal(encoded.begin() + 17, encoded.end(), bytes.begin() + 17), "integers not carried through");
  for (std::size_t i = entry.text.size(); i < 17; ++i) Require(encoded[i] == 0, "a work name is not NUL-filled");
}

void NameRecordCodec(std::span<const std::uint8_t> bytes) {
  const k4::NameRecord record = k4::DecodeNameRecord(bytes);
  for (const std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{' '}}) {
    std::array<std::uint8_t, k4::kNameRecordLength> again{};
    again.fill(0xEE);
    k4::EncodeNameRecord(record, fill, again);
    int links = 0;
    for (const k4::FieldSpec& f : k4::NameLayout()) {
      const auto at = static_cast<std::size_t>(f.offset);
      if (f.role == k4::FieldRole::kLink) {
        // The first link in layout order is the left one, the second the right.
        Require((links++ == 0 ? record.left : record.right) == Int16At(bytes, f.offset), "a link is not its bytes");
        Require(again[at] == bytes[at] && again[at + 1] == bytes[at + 1], "a link not carried through");
      } else if (f.role == k4::FieldRole::kNameText) {
        const auto field = bytes.subspan(at, static_cast<std::size_t>(f.width));
        // Without a NUL, find returns the end of the field and the whole field is the text.
        const auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
        Require(record.text == std::string(field.begin(), nul), "the name is not its field up to the NUL");
        for (std::size_t i = 0; i < field.size(); ++i) {
          // With the text "AB" and a blank fill, the field must read A, B, 0, then blanks. A text
          // as wide as the field leaves no room for the NUL or the fill.
          const std::uint8_t expected = i < record.text.size() ? field[i] : i == record.text.size() ? 0 : fill;
          Require(again[at + i] == expected, "a name field not written as its text, a NUL, then the fill");
        }
      }
    }
    Require(links == 2, "the name layout does not have two links");
    // Decoding must give the same record under both fills, as the text ends at its NUL and
    // whatever follows is ignored.
    const k4::NameRecord back = k4::DecodeNameRecord(again);
    Require(back.left == record.left && back.text == record.text && back.right == record.right,
            "a name record does not decode to what was encoded");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // One buffer serves every record kind: the shorter ones take its first bytes, so no other record
  // length may exceed the individual's.
  std::array<std::uint8_t, k4::kIndividualRecordLength> bytes{};
  std::copy_n(data + 1, std::min(size - 1, bytes.size()), bytes.begin());
  const std::span<const std::uint8_t> all(bytes);

  // Runs for every input, before a record is chosen, over overlapping pairs, so integers at even
  // and odd offsets are both tried.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto pair = k4::EncodeInt16(k4::DecodeInt16(all, static_cast<int>(i) + 1));
    Require(pair[0] == bytes[i] && pair[1] == bytes[i + 1], "an integer does not encode to its bytes");
  }
  // A first byte of 3 gives 0, an individual; 4 gives 1, a marriage; 5 gives 2, the work and name
  // records.
  switch (data[0] % 3) {
    case 0:
      RoundTrip<k4::IndividualRecord>(k4::IndividualLayout(), all, k4::kIndividualNameSlots);
      break;
    case 1:
      RoundTrip<k4::MarriageRecord>(k4::MarriageLayout(), all.first(k4::kMarriageRecordLength),
                                    k4::kMarriageNameSlots);
      break;
    default:
      WorkRecord(all.first(k4::kWorkRecordLength));
      NameRecordCodec(all.first(k4::kNameRecordLength));
      break;
  }
  return 0;
}

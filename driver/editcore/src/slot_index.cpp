#include "editcore/slot_index.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>

namespace k4 {
namespace {

// Replaces oldNumber in the name slots of a live record's bytes; the count
// of slots replaced.
int ReplaceSlots(std::span<std::uint8_t> bytes, const SlotOffsets& offsets, std::int16_t oldNumber,
                 std::int16_t newNumber) {
  const auto replacement = EncodeInt16(newNumber);
  int replaced = 0;
  for (const int offset : offsets.slots) {
    if (DecodeInt16(bytes, offset + 1) == oldNumber) {
      std::copy(replacement.begin(), replacement.end(), bytes.begin() + offset);
      ++replaced;
    }
  }
  return replaced;
}

}  // namespace

std::vector<SlotIndex::Holder>& SlotIndex::HoldersOf(std::int16_t number) {
  return holders_[static_cast<std::uint16_t>(number)];
}

SlotIndex::SlotIndex(FileServices& files, const std::string& directory, int individualCount, int marriageCount)
    : holders_(1u << 16) {
  const auto pass = [&](const std::string& dosName, const SlotOffsets& offsets, int count, bool marriage,
                        std::span<std::uint8_t> bytes) {
    for (int i = 1; i <= count; ++i) {
      ReadRecordBytes(files, dosName, i, bytes);
      if (bytes[static_cast<std::size_t>(offsets.status)] == 'D') continue;
      for (const int offset : offsets.slots) {
        const std::int16_t number = DecodeInt16(bytes, offset + 1);
        if (number == 0) continue;  // no name, never rewritten
        std::vector<Holder>& list = HoldersOf(number);
        if (list.empty() || list.back().record != i || list.back().marriage != marriage) list.push_back({marriage, i});
      }
    }
  };
  std::array<std::uint8_t, kIndividualRecordLength> individual{};
  pass(directory + kIndividualFileName, IndividualSlotOffsets(), individualCount, false, individual);
  std::array<std::uint8_t, kMarriageRecordLength> marriage{};
  pass(directory + kMarriageFileName, MarriageSlotOffsets(), marriageCount, true, marriage);
}

int SlotIndex::Rewrite(FileServices& files, const std::string& directory, std::int16_t oldNumber,
                       std::int16_t newNumber, std::int16_t uses) {
  std::vector<Holder>& from = HoldersOf(oldNumber);
  const std::string individuals = directory + kIndividualFileName, marriages = directory + kMarriageFileName;
  std::array<std::uint8_t, kIndividualRecordLength> individual{};
  std::array<std::uint8_t, kMarriageRecordLength> marriage{};
  // As the full passes: before each record, stop once `uses` slots are
  // rewritten (a record holding more than are left is still rewritten
  // whole, and the count then never meets `uses` again).
  std::int16_t done = 0;
  std::size_t taken = 0;
  for (; taken < from.size() && done != uses; ++taken) {
    const Holder holder = from[taken];
    const std::string& dosName = holder.marriage ? marriages : individuals;
    const std::span<std::uint8_t> bytes = holder.marriage ? std::span<std::uint8_t>(marriage) : individual;
    ReadRecordBytes(files, dosName, holder.record, bytes);
    const int replaced =
        ReplaceSlots(bytes, holder.marriage ? MarriageSlotOffsets() : IndividualSlotOffsets(), oldNumber, newNumber);
    done = static_cast<std::int16_t>(done + replaced);
    WriteRecordBytes(files, dosName, holder.record, bytes);
  }
  // The records rewritten now hold newNumber (no name after a delete), and
  // oldNumber no longer.
  std::vector<Holder> moved(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(taken));
  from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(taken));
  if (newNumber == 0) return done;
  std::vector<Holder>& to = HoldersOf(newNumber);
  std::vector<Holder> joined;
  joined.reserve(to.size() + moved.size());
  std::set_union(to.begin(), to.end(), moved.begin(), moved.end(), std::back_inserter(joined));
  to = std::move(joined);
  return done;
}

}  // namespace k4

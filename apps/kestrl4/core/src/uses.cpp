// kestrl4 uses: the records that carry each name asked for, as text, CSV or
// JSON.
#include "kestrl4/uses.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "kestrl4/csv.h"
#include "kestrl4/name_index.h"
#include "platform/cp437.h"
#include "kestrl4/report_text.h"
#include "kestrl4/text_file.h"

namespace k4 {
namespace {

// The name slots of records 1..count of a file, in slot order for each,
// those of a deleted record all 0; a record the file ends in reads as the
// census reads it, the missing bytes as 0. Only the status byte and the
// slots are looked at, where the layout puts them.
std::vector<std::int16_t> LiveSlots(const FileBytes& file, int recordLength, const SlotOffsets& offsets, int count) {
  const auto length = static_cast<std::size_t>(recordLength);
  std::vector<std::int16_t> slots;
  slots.reserve(static_cast<std::size_t>(std::max(count, 0)) * offsets.slots.size());
  std::vector<std::uint8_t> bytes(length);
  for (int i = 1; i <= count; ++i) {
    const std::size_t start = static_cast<std::size_t>(i) * length;
    // The list then ends early, so its length, not count, tells readers how many records it
    // covers.
    if (start >= file.size()) break;  // all zero bytes: no name in any slot
    const std::size_t held = std::min(length, file.size() - start);
    // The buffer is reused, so without the fill a cut-off record would keep bytes of the one
    // before it.
    std::fill(std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(start), held, bytes.begin()), bytes.end(), 0);
    const bool deleted = bytes[static_cast<std::size_t>(offsets.status)] == 'D';
    // A deleted record still contributes its full width of zeros; otherwise the later records
    // would shift and get wrong numbers.
    for (const int offset : offsets.slots) slots.push_back(deleted ? 0 : DecodeInt16(bytes, offset + 1));
  }
  return slots;
}

constexpr int SlotCount(RecordFile file) {
  return file == RecordFile::kIndividual ? kIndividualNameSlots : kMarriageNameSlots;
}

const char* ShortFileName(RecordFile file) { return file == RecordFile::kIndividual ? "ind" : "marr"; }
const char* LongFileName(RecordFile file) { return file == RecordFile::kIndividual ? "individual" : "marriage"; }

// A name as the browser shows it, in UTF-8; "#n" for one with no text.
std::string ShownName(const Snapshot& snapshot, int number) {
  const auto at = static_cast<std::size_t>(number - 1);
  // Number 0 wraps to a huge index in the cast, so it too takes this branch and prints as "#0".
  if (at >= snapshot.names.size() || snapshot.names[at].shown.empty()) return "#" + std::to_string(number);
  return Cp437ToUtf8(snapshot.names[at].shown);
}

std::string NumberList(const std::vector<int>& numbers) {
  std::string out;
  for (const int n : numbers) out += (out.empty() ? "" : ",") + std::to_string(n);
  return out;
}

// "Smith (1), John (2)", appended in place: a report of many records
// writes many of these.
std::string OthersText(const NameUse& use, const Snapshot& snapshot) {
  std::string out;
  for (const SlotName& other : use.others) {
    if (!out.empty()) out += ", ";
    const auto at = static_cast<std::size_t>(other.number - 1);
    if (at >= snapshot.names.size() || snapshot.names[at].shown.empty()) {
      out += "#" + std::to_string(other.number);
    } else {
      for (const char c : snapshot.names[at].shown) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
    out += " (";
    out += std::to_string(other.slot);
    out += ')';
  }
  return out;
}

const NameRow& RowOf(const Snapshot& snapshot, int number) {
  // There is no range check, so number must lie in 1 to names.size(); the three report writers
  // pass on the numbers they are given.
  return snapshot.names[static_cast<std::size_t>(number - 1)];
}

std::string TextUses(const Snapshot& snapshot, const NameUseIndex& index, const std::vector<int>& numbers,
                     int limit) {
  std::string out;
  for (const int number : numbers) {
    const NameRow& row = RowOf(snapshot, number);
    const NameUses uses = index.Of(number, limit);
    if (!out.empty()) out += '\n';
    out += NamedEntry(number, row.shown) + ": " + Counted(row.uses(), "use");
    if (row.uses() != 0) {
      out += " in " + Counted(index.RecordCount(number), "record") + " (" + SlotsText(row.split) + ")";
    }
    out += '\n';
    for (const NameUse& use : uses.records) out += "  " + ShortRecord(use, snapshot) + '\n';
    // The records were already cut to the limit by NameUseIndex::Of, which also reports how many
    // it left out.
    if (uses.more != 0) out += "  and " + std::to_string(uses.more) + " more (--limit 0 shows every one)\n";
  }
  return out;
}

std::string CsvUses(const Snapshot& snapshot, const NameUseIndex& index, const std::vector<int>& numbers, int limit) {
  std::string out = "number,name,file,record,slots,others\r\n";
  for (const int number : numbers) {
    // Number and name are repeated on each row, so a row can be read or sorted on its own. A name
    // without records yields no row.
    const std::string lead = std::to_string(number) + "," + CsvField(Cp437ToUtf8(RowOf(snapshot, number).shown)) + ",";
    const NameUses uses = index.Of(number, limit);
    for (const NameUse& use : uses.records) {
      out += lead + LongFileName(use.file) + "," + std::to_string(use.record) + "," + CsvField(NumberList(use.slots)) +
             "," + CsvField(OthersText(use, snapshot)) + "\r\n";
    }
    // The word "more" takes the file column and the number left out the record column; two empty
    // fields keep the row at six columns.
    if (uses.more != 0) out += lead + "more," + std::to_string(uses.more) + ",,\r\n";
  }
  return out;
}

// One object a name, one line a record: {"number":..., ..., "records":[
// {...},\n {...}]}.
std::string JsonUses(const Snapshot& snapshot, const NameUseIndex& index, const std::vector<int>& numbers,
                     int limit) {
  std::string out = "[";
  for (const int number : numbers) {
    const NameRow& row = RowOf(snapshot, number);
    const NameUses uses = index.Of(number, limit);
    const nlohmann::ordered_json name = {{"number", number},
                                         {"name", Cp437ToUtf8(row.shown)},
                                         {"stored", Cp437ToUtf8(row.stored)},
                                         {"uses", row.uses()},
                                         {"record_count", index.RecordCount(number)},
                                         {"more", uses.more}};
    std::string head = name.dump();
    // The object is written without its records, reopened by removing the brace, and closed by
    // hand below. That way each record can stand on its own line.
    head.pop_back();  // the closing brace: the records follow
    // A size of 1 means only the opening bracket has been written, so this is the first name and
    // needs no comma.
    out += (out.size() == 1 ? "\n  " : ",\n  ") + head + ",\"records\":[";
    for (std::size_t k = 0; k < uses.records.size(); ++k) {
      const NameUse& use = uses.records[k];
      nlohmann::ordered_json others = nlohmann::ordered_json::array();
      for (const SlotName& other : use.others) {
        others.push_back({{"slot", other.slot}, {"number", other.number}, {"name", ShownName(snapshot, other.number)}});
      }
      const nlohmann::ordered_json record = {
          {"file", LongFileName(use.file)}, {"record", use.record}, {"slots", use.slots}, {"others", others}};
      out += (k == 0 ? "\n    " : ",\n    ") + record.dump();
    }
    out += uses.records.empty() ? "]}" : "\n  ]}";
  }
  // With no names the result is "[]" on one line, still a valid array.
  out += numbers.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace

NameUseIndex::NameUseIndex(const DatabaseFiles& files, const Snapshot& snapshot)
    : individualSlots_(
          LiveSlots(files.individuals, kIndividualRecordLength, IndividualSlotOffsets(), snapshot.individualCount)),
      marriageSlots_(LiveSlots(files.marriages, kMarriageRecordLength, MarriageSlotOffsets(), snapshot.marriageCount)) {
  const auto names = static_cast<std::size_t>(std::max<int>(snapshot.nameCount, 0));
  // The holders of every name in one block, name after name: counted in a
  // first pass, placed in a second. A name in two slots of one record holds
  // that record once.
  start_.assign(names + 2, 0);
  // Both passes go through this one walk, so they meet the same holders in the same order. If they
  // differed, the second pass would write outside the places the first had counted.
  const auto each = [&](const auto& visit) {
    std::vector<int> last(names + 1, 0);  // the last record each name was met in, as 1 + an index of both files
    int index = 0;
    for (const RecordFile file : {RecordFile::kIndividual, RecordFile::kMarriage}) {
      const std::vector<std::int16_t>& slots = SlotsOf(file);
      const auto width = static_cast<std::size_t>(SlotCount(file));
      for (std::size_t at = 0; at < slots.size(); ++at) {
        // The index grows at each record's first slot and runs on from one file to the next, so
        // individual 1 and marriage 1 differ. It starts at 1, which leaves 0 for a name not met
        // yet.
        if (at % width == 0) ++index;
        const std::int16_t n = slots[at];
        // Empty slots, numbers outside the header's count and repeats within one record are
        // skipped; the range test must come first, as n then indexes last.
        if (n < 1 || n > snapshot.nameCount || last[static_cast<std::size_t>(n)] == index) continue;
        last[static_cast<std::size_t>(n)] = index;
        visit(static_cast<std::size_t>(n), Holder{file, static_cast<int>(at / width) + 1});
      }
    }
  };
  // Each count goes one place above its name, so that the running sum turns start_[n] into the
  // number of holders before name n. If name 1 has 2 records and name 2 has 1, start_ goes from
  // 0,0,2,1 to 0,0,2,3: name 1 owns places 0 and 1, name 2 place 2.
  each([&](std::size_t n, const Holder&) { ++start_[n + 1]; });
  for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
  holders_.resize(start_.back());
  // A separate cursor for each name moves forward as holders are placed, leaving start_ intact for
  // later lookups.
  std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
  each([&](std::size_t n, const Holder& holder) { holders_[next[n]++] = holder; });
}

const std::vector<std::int16_t>& NameUseIndex::SlotsOf(RecordFile file) const {
  return file == RecordFile::kIndividual ? individualSlots_ : marriageSlots_;
}

int NameUseIndex::RecordCount(int number) const {
  // An unknown number has 0 records. Together and Of rely on this, since their loops then never
  // index start_ with it.
  if (number < 1 || static_cast<std::size_t>(number) + 1 >= start_.size()) return 0;
  return static_cast<int>(start_[static_cast<std::size_t>(number) + 1] - start_[static_cast<std::size_t>(number)]);
}

bool NameUseIndex::Together(int a, int b) const {
  // Walking the name with fewer records keeps the search short; the answer is the same either way
  // round.
  if (RecordCount(a) > RecordCount(b)) std::swap(a, b);
  for (int k = 0; k < RecordCount(a); ++k) {
    const Holder& holder = holders_[start_[static_cast<std::size_t>(a)] + static_cast<std::size_t>(k)];
    const int width = SlotCount(holder.file);
    // Records count from 1, and the list holds width slots for each, so record 3 begins at 2 *
    // width.
    const auto first = SlotsOf(holder.file).begin() + static_cast<std::ptrdiff_t>(holder.record - 1) * width;
    if (std::find(first, first + width, b) != first + width) return true;
  }
  return false;
}

NameUses NameUseIndex::Of(int number, int limit) const {
  NameUses uses;
  const int total = RecordCount(number);
  // A limit of 0 means no limit. With 10 records, a limit of 3 shows 3 and sets more to 7.
  const int shown = limit == 0 ? total : std::min(limit, total);
  uses.more = total - shown;
  for (int k = 0; k < shown; ++k) {
    const Holder& holder = holders_[start_[static_cast<std::size_t>(number)] + static_cast<std::size_t>(k)];
    const int width = SlotCount(holder.file);
    const auto first = SlotsOf(holder.file).begin() + static_cast<std::ptrdiff_t>(holder.record - 1) * width;
    // The constructor made start_ two longer than the number of names, so the count can be
    // recovered here without storing it.
    const auto nameCount = static_cast<int>(start_.size()) - 2;
    NameUse use;
    use.file = holder.file;
    use.record = holder.record;
    for (int s = 1; s <= width; ++s) {
      const int n = first[s - 1];
      // The name's own slots are gathered apart from the others, and a slot that is empty or
      // beyond the count goes in neither list.
      if (n == number) use.slots.push_back(s);
      else if (n >= 1 && n <= nameCount) use.others.push_back({s, n});
    }
    uses.records.push_back(std::move(use));
  }
  return uses;
}

std::string ShortRecord(const NameUse& use, const Snapshot& snapshot) {
  // Gives for example "ind 12: slots 1,3; Smith (2)", where the number in brackets is the slot of
  // the other name.
  std::string out = std::string(ShortFileName(use.file)) + " " + std::to_string(use.record) + ": " +
                    (use.slots.size() == 1 ? "slot " : "slots ") + NumberList(use.slots);
  if (!use.others.empty()) out += "; " + OthersText(use, snapshot);
  return out;
}

std::string FormatUses(const Snapshot& snapshot, const NameUseIndex& index, const std::vector<int>& numbers,
                       const std::string& format, int limit) {
  // Any format other than these two falls through to text, so an unknown word is not reported
  // here.
  if (format == "json") return JsonUses(snapshot, index, numbers, limit);
  if (format == "csv") return CsvUses(snapshot, index, numbers, limit);
  return TextUses(snapshot, index, numbers, limit);
}

}  // namespace k4

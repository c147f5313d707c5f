#include "sample/demo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dbfiles/records.h"
#include "platform/ascii.h"
#include "sample/demo_names.h"
#include "platform/fatal.h"
#include "sample/random.h"

namespace k4 {
namespace {

constexpr std::int16_t kToFill = -1;  // a slot that will receive a name

// Which kind of name each slot tends to hold and how often it is filled:
// surname and given names first, then places of birth, christening, death
// and burial, an occupation, another surname. About six slots on average.
struct SlotPlan {
  NameKind kind;
  double chance;
};
constexpr NameKind S = NameKind::kSurname, G = NameKind::kGiven, P = NameKind::kPlace,
                   O = NameKind::kOther;
constexpr SlotPlan kIndividualPlan[kIndividualNameSlots] = {
    {S, .97}, {G, .95}, {G, .60}, {G, .20}, {O, .06}, {P, .65}, {P, .45}, {P, .10},
    {O, .05}, {P, .45}, {P, .20}, {P, .00}, {P, .00}, {P, .40}, {P, .20}, {P, .00},
    {P, .00}, {P, .35}, {P, .15}, {S, .05}, {G, .05}, {O, .10}, {S, .10}, {P, .05},
};
constexpr SlotPlan kMarriagePlan[kMarriageNameSlots] = {
    {P, .70}, {P, .30}, {S, .15}, {O, .10}, {P, .20},
};
constexpr int kRepeatedSurnameSlot = 23;  // a maiden name equal to the surname

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* const kSources[] = {"PR ", "CEN", "BIB", "WIL", "   ", "   "};

// Where a layout keeps its name slots, its status byte and the rest.
struct RecordShape {
  std::vector<int> slotOffsets;
  int statusOffset = 0;
  std::vector<FieldSpec> carried;
};
RecordShape ShapeOf(const std::vector<FieldSpec>& layout) {
  RecordShape shape;
  for (const FieldSpec& field : layout) {
    if (field.role == FieldRole::kNameSlot) shape.slotOffsets.push_back(field.offset);
    else if (field.role == FieldRole::kStatus) shape.statusOffset = field.offset;
    else shape.carried.push_back(field);
  }
  return shape;
}

void PutInt16(std::vector<std::uint8_t>& file, std::size_t at, int value) {
  const auto pair = EncodeInt16(static_cast<std::int16_t>(value));
  file[at] = pair[0];
  file[at + 1] = pair[1];
}
void PutText(std::vector<std::uint8_t>& file, std::size_t at, std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string TwoDigits(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }
std::string DateText(int month, int day, int year) {
  return TwoDigits(month) + "/" + TwoDigits(day) + "/" + std::to_string(year);
}

// A file of count data records after a header: byte 1 a blank, bytes 2-11 the
// count right-aligned, bytes 12-21 the date of the last update.
std::vector<std::uint8_t> NewFile(int count, int recordLength, const std::string& stamp) {
  std::vector<std::uint8_t> file(static_cast<std::size_t>(count + 1) * recordLength, 0);
  const std::string digits = std::to_string(count);
  PutText(file, 0, " " + std::string(10 - digits.size(), ' ') + digits + stamp, kHeaderLength);
  return file;
}

class DemoBuilder {
 public:
  // list: real names to take instead of generated ones, or none.
  DemoBuilder(const DemoOptions& options, const std::vector<ListedName>* list)
      : options_(options),
        listed_(list != nullptr),
        random_(options.seed),
        names_(list ? MakeListedDemoNames(*list, options.names, random_) : MakeDemoNames(options.names, random_)) {}

  const std::vector<DemoName>& Names() const { return names_; }

  DemoDatabase Build() {
    NumberNames();
    SetAsideUnusedNames();
    PlanSlots();
    deletedIndividuals_ = DeletedRecords(options_.individuals);
    deletedMarriages_ = DeletedRecords(options_.marriages);
    CoverEveryName();
    FillSlots();
    const std::string stamp = DateText(random_.Between(1, 12), random_.Between(1, 28),
                                       random_.Between(1989, 1999));
    DemoDatabase database;
    database.name2 = NameFile(stamp);
    database.indiv2 = IndividualFile(stamp);
    database.marr2 = MarriageFile(stamp);
    return database;
  }

 private:
  int NameCount() const { return static_cast<int>(names_.size()); }
  std::size_t MarriageBase() const { return static_cast<std::size_t>(options_.individuals) * kIndividualNameSlots; }

  // Names got their numbers in the order they were typed in, which is no
  // order at all: shuffle.
  void NumberNames() {
    numberOf_.resize(names_.size());
    std::vector<int> order(names_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    random_.Shuffle(order);
    for (std::size_t n = 0; n < order.size(); ++n) numberOf_[static_cast<std::size_t>(order[n])] = static_cast<int>(n + 1);
  }

  // A few names, mostly rare spellings, that no record refers to.
  void SetAsideUnusedNames() {
    unused_.assign(names_.size() + 1, false);
    const int few = NameCount() >= 20 ? std::max(2, NameCount() / 100) : 0;
    std::vector<int> candidates;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i].rank == 2) candidates.push_back(numberOf_[i]);
    }
    random_.Shuffle(candidates);
    for (int k = 0; k < few && k < static_cast<int>(candidates.size()); ++k) unused_[static_cast<std::size_t>(candidates[static_cast<std::size_t>(k)])] = true;
    // Frequent names first, in the order they were made, for the skewed draw.
    for (int rank = 0; rank <= 2; ++rank) {
      for (std::size_t i = 0; i < names_.size(); ++i) {
        const int n = numberOf_[i];
        if (names_[i].rank != rank || unused_[static_cast<std::size_t>(n)]) continue;
        pools_[static_cast<std::size_t>(names_[i].kind)].push_back(static_cast<std::int16_t>(n));
        anyName_.push_back(static_cast<std::int16_t>(n));
      }
    }
  }

  void PlanSlots() {
    const std::size_t total = MarriageBase() + static_cast<std::size_t>(options_.marriages) * kMarriageNameSlots;
    slots_.assign(total, 0);
    kinds_.assign(total, NameKind::kOther);
    auto plan = [&](std::size_t at, const SlotPlan& slot) {
      if (!random_.Chance(slot.chance)) return;
      slots_[at] = kToFill;
      kinds_[at] = slot.kind;
    };
    for (std::size_t at = 0; at < MarriageBase(); ++at) plan(at, kIndividualPlan[at % kIndividualNameSlots]);
    for (std::size_t at = MarriageBase(); at < total; ++at) plan(at, kMarriagePlan[(at - MarriageBase()) % kMarriageNameSlots]);
  }

  bool InDeletedRecord(std::size_t at) const {
    if (at < MarriageBase()) return deletedIndividuals_[at / kIndividualNameSlots];
    return deletedMarriages_[(at - MarriageBase()) / kMarriageNameSlots];
  }

  // Every name that is not set aside gets at least one slot of its kind in a
  // live record, as long as there are slots enough.
  void CoverEveryName() {
    for (int k = 0; k < kNameKinds; ++k) {
      std::vector<std::size_t> positions;
      for (std::size_t at = 0; at < slots_.size(); ++at) {
        if (slots_[at] == kToFill && kinds_[at] == static_cast<NameKind>(k) && !InDeletedRecord(at)) {
          positions.push_back(at);
        }
      }
      std::vector<std::int16_t> names = pools_[static_cast<std::size_t>(k)];
      random_.Shuffle(positions);
      random_.Shuffle(names);
      for (std::size_t j = 0; j < positions.size() && j < names.size(); ++j) slots_[positions[j]] = names[j];
    }
  }

  std::int16_t Draw(NameKind kind) {
    // Generated names cover every kind but in the smallest files; a list of
    // real names need not, and a wrong kind of name would be no real entry.
    if (listed_ && pools_[static_cast<std::size_t>(kind)].empty()) return 0;
    const auto& pool = pools_[static_cast<std::size_t>(kind)].empty() ? anyName_ : pools_[static_cast<std::size_t>(kind)];
    if (pool.empty()) return 0;
    return pool[random_.Chance(0.75) ? random_.Skewed(pool.size()) : random_.Below(pool.size())];
  }

  void FillSlots() {
    for (std::size_t at = 0; at < slots_.size(); ++at) {
      if (slots_[at] != kToFill) continue;
      // Brothers and sisters follow one another and share the surname.
      const bool surname = at < MarriageBase() && at % kIndividualNameSlots == 0;
      if (surname && at > 0 && slots_[at - kIndividualNameSlots] > 0 && random_.Chance(0.35)) {
        slots_[at] = slots_[at - kIndividualNameSlots];
      } else {
        slots_[at] = Draw(kinds_[at]);
      }
    }
    for (std::size_t at = 0; at < MarriageBase(); at += kIndividualNameSlots) {
      std::int16_t& repeat = slots_[at + kRepeatedSurnameSlot - 1];
      if (slots_[at] > 0 && repeat == 0 && random_.Chance(0.04)) repeat = slots_[at];
    }
  }

  // A few records of a file marked deleted ("D"); they keep their names.
  std::vector<bool> DeletedRecords(int count) {
    std::vector<bool> deleted(static_cast<std::size_t>(count), false);
    const int few = count >= 10 ? std::max(1, count / 40) : 0;
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    random_.Shuffle(order);
    for (int k = 0; k < few; ++k) deleted[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = true;
    return deleted;
  }

  std::vector<std::uint8_t> NameFile(const std::string& stamp) {
    const int count = NameCount();
    std::vector<std::string> text(static_cast<std::size_t>(count) + 1), key(text.size());
    for (std::size_t i = 0; i < names_.size(); ++i) text[static_cast<std::size_t>(numberOf_[i])] = names_[i].text;
    // The sort key is the text in ASCII capitals, as ordering's SortKey
    // makes it from the same platform AsciiUpper; taken here without
    // ordering, which the generator stays free of.
    for (std::size_t n = 1; n < text.size(); ++n) key[n] = AsciiUpper(text[n]);
    // The tree as the database program grew it: each name inserted in number
    // order under name 1, an equal key going right. std::string compares its
    // bytes as unsigned values, which is the sort key's order.
    std::vector<int> left(text.size(), 0), right(text.size(), 0);
    for (std::size_t n = 2; n < text.size(); ++n) {
      std::size_t at = 1;
      for (;;) {
        std::vector<int>& side = key[n] < key[at] ? left : right;
        if (side[at] == 0) {
          side[at] = static_cast<int>(n);
          break;
        }
        at = static_cast<std::size_t>(side[at]);
      }
    }
    std::vector<std::uint8_t> file = NewFile(count, kNameRecordLength, stamp);
    for (std::size_t n = 1; n < text.size(); ++n) {
      const std::size_t at = n * kNameRecordLength;
      // Both fillings after the NUL are found in real files.
      const auto fill = static_cast<std::uint8_t>(random_.Chance(0.25) ? ' ' : 0);
      EncodeNameRecord({static_cast<std::int16_t>(left[n]), text[n], static_cast<std::int16_t>(right[n])}, fill,
                       std::span(file).subspan(at, kNameRecordLength));
    }
    return file;
  }

  std::vector<std::uint8_t> IndividualFile(const std::string& stamp) {
    const int count = options_.individuals;
    const RecordShape shape = ShapeOf(IndividualLayout());
    const std::vector<bool>& deleted = deletedIndividuals_;
    std::vector<std::uint8_t> file = NewFile(count, kIndividualRecordLength, stamp);
    for (int i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(i + 1) * kIndividualRecordLength;
      for (int s = 0; s < kIndividualNameSlots; ++s) {
        PutInt16(file, at + static_cast<std::size_t>(shape.slotOffsets[static_cast<std::size_t>(s)]),
                 slots_[static_cast<std::size_t>(i) * kIndividualNameSlots + static_cast<std::size_t>(s)]);
      }
      file[at + static_cast<std::size_t>(shape.statusOffset)] = deleted[static_cast<std::size_t>(i)] ? 'D' : ' ';
      // Years of birth, christening, death and burial, months, a source code,
      // the date of birth; parents, marriage and a flag that is -1 when unknown.
      const int born = random_.Between(1700, 1950);
      const bool died = born < 1920 || random_.Chance(0.3);
      const int death = std::min(born + random_.Between(0, 90), 1998);
      const std::string deathYear = died ? std::to_string(death) : "";
      const std::string texts[] = {
          std::to_string(born), deathYear, random_.Chance(0.4) ? std::to_string(born) : "",
          died && random_.Chance(0.6) ? deathYear : "", random_.Pick(kMonths),
          died ? random_.Pick(kMonths) : "", random_.Pick(kSources),
          random_.Chance(0.6) ? DateText(random_.Between(1, 12), random_.Between(1, 28), born) : ""};
      const int numbers[] = {i > 0 && random_.Chance(0.6) ? random_.Between(1, i) : 0,
                             i > 0 && random_.Chance(0.6) ? random_.Between(1, i) : 0,
                             options_.marriages > 0 && random_.Chance(0.5) ? random_.Between(1, options_.marriages) : 0,
                             random_.Chance(0.1) ? -1 : random_.Between(0, 3)};
      PutCarried(file, at, shape, texts, numbers);
    }
    return file;
  }

  std::vector<std::uint8_t> MarriageFile(const std::string& stamp) {
    const int count = options_.marriages;
    const RecordShape shape = ShapeOf(MarriageLayout());
    const std::vector<bool>& deleted = deletedMarriages_;
    std::vector<std::uint8_t> file = NewFile(count, kMarriageRecordLength, stamp);
    const int people = options_.individuals;
    for (int m = 0; m < count; ++m) {
      const std::size_t at = static_cast<std::size_t>(m + 1) * kMarriageRecordLength;
      for (int s = 0; s < kMarriageNameSlots; ++s) {
        PutInt16(file, at + static_cast<std::size_t>(shape.slotOffsets[static_cast<std::size_t>(s)]),
                 slots_[MarriageBase() + static_cast<std::size_t>(m) * kMarriageNameSlots + static_cast<std::size_t>(s)]);
      }
      file[at + static_cast<std::size_t>(shape.statusOffset)] = deleted[static_cast<std::size_t>(m)] ? 'D' : ' ';
      // Husband, wife, number of children; year and month; an earlier
      // marriage of the husband and a flag.
      const std::string texts[] = {std::to_string(random_.Between(1720, 1990)), random_.Pick(kMonths)};
      const int numbers[] = {people > 0 ? random_.Between(1, people) : 0, people > 0 ? random_.Between(1, people) : 0,
                             random_.Between(0, 12), m > 0 && random_.Chance(0.1) ? random_.Between(1, m) : 0,
                             random_.Chance(0.05) ? -1 : 0};
      PutCarried(file, at, shape, texts, numbers);
    }
    return file;
  }

  // The carried-through fields in file order: texts and integers each taken
  // from their list in turn.
  template <std::size_t T, std::size_t N>
  static void PutCarried(std::vector<std::uint8_t>& file, std::size_t at, const RecordShape& shape,
                         const std::string (&texts)[T], const int (&numbers)[N]) {
    std::size_t t = 0, k = 0;
    for (const FieldSpec& field : shape.carried) {
      const std::size_t where = at + static_cast<std::size_t>(field.offset);
      if (field.kind == FieldKind::kText) PutText(file, where, t < T ? texts[t++] : "", field.width);
      else PutInt16(file, where, k < N ? numbers[k++] : 0);
    }
  }

  DemoOptions options_;
  bool listed_;
  DemoRandom random_;
  std::vector<DemoName> names_;
  std::vector<int> numberOf_;  // by index into names_
  std::vector<bool> unused_;   // by name number
  std::array<std::vector<std::int16_t>, kNameKinds> pools_;
  std::vector<std::int16_t> anyName_;
  // Every name slot: the individuals' 24 each, then the marriages' 5 each.
  std::vector<std::int16_t> slots_;
  std::vector<NameKind> kinds_;
  std::vector<bool> deletedIndividuals_, deletedMarriages_;
};


}  // namespace

DemoDatabase MakeDemoDatabase(const DemoOptions& options) { return DemoBuilder(options, nullptr).Build(); }

ListedDemoDatabase MakeListedDemoDatabase(const DemoOptions& options, const std::vector<ListedName>& list) {
  DemoBuilder builder(options, &list);
  DemoDatabase files = builder.Build();
  return {std::move(files), builder.Names()};
}

std::vector<std::string> ExistingDatabaseFiles(const std::string& directory) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    const std::string key = AsciiUpper(name);
    for (const char* file : kDatabaseFileNames) {
      if (key == file) found.push_back(name);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

void WriteDemoDatabase(const DemoDatabase& database, const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) throw FileError("create directory", directory, directory, error.message());
  const std::vector<std::string> existing = ExistingDatabaseFiles(directory);
  const std::vector<std::uint8_t>* contents[] = {&database.name2, &database.indiv2, &database.marr2};
  for (std::size_t f = 0; f < 3; ++f) {
    std::string name = kDatabaseFileNames[f];
    for (const std::string& spelt : existing) {
      if (AsciiUpper(spelt) == name) name = spelt;
    }
    const std::string path = (std::filesystem::path(directory) / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto& bytes = *contents[f];
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw FileError("write", kDatabaseFileNames[f], path, std::strerror(errno));
  }
}

}  // namespace k4

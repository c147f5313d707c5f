// The census and the edit rules, apart from the screen, so that the programs
// and the companion tool load, count and edit names with the same result.
// Progress goes out through the small interfaces below; the programs draw it
// on rows 23 to 25, the tool may draw nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbfiles/nametable.h"
#include "dbfiles/records.h"
#include "editcore/variant.h"
#include "ordering/ordering.h"
#include "platform/files.h"

namespace k4 {

// The header and the name count of NAME2.DAT, read with the file left open
// for LoadNames (the handle is closed by LoadNames). A file that holds more
// whole name records than its header counts (a count of 0, blank or
// negative among them) is refused with FileError ("load") naming the count
// and the names held, the file closed and nothing else read: the names past
// the count would be left out of the new name file.
struct OpenNameFile {
  FileHandle handle = -1;
  std::array<std::uint8_t, kHeaderLength> header{};
  std::int16_t count = 0;
};
OpenNameFile OpenNameFileForLoad(FileServices& files, const std::string& directory);
// The whole name records a NAME2.DAT of fileSize bytes holds past the count
// its header gives (a count below 0 counts none): the names a run would not
// load and so would leave out of the new name file. 0 when none.
std::int64_t NamesPastCount(std::int64_t fileSize, int count);

// Reads name records 1..N in order from the open file, capitalises each and
// stores it at its own position (uses 0, number k, links 0); closes the file.
// progress is told step k of N before each name when it is not null.
void LoadNames(FileServices& files, const OpenNameFile& nameFile, NameTable& table,
               ProgressSink* progress);

// A name's uses split by file and by slot: which slots of live records
// hold it. Counted as the census counts (a slot of a live record holding
// 1..N), but in plain ints, so that a name used more than 32767 times is
// still counted right here.
struct NameUseSplit {
  int individualUses = 0;
  int marriageUses = 0;
  std::uint32_t individualSlots = 0;  // bit s-1: some live individual holds the name in slot s (1..24)
  std::uint32_t marriageSlots = 0;    // bit s-1: marriage slot s (1..5)
  int uses() const { return individualUses + marriageUses; }
};

// One pass over individuals 1..count (marriages 1..count): every name slot of
// a live record holding 1..N adds one use. progress gets step i of count
// before record i is read. When split is not null, each use counted is also
// added to the name's element of it (grown to N + 1 elements if shorter,
// element 0 unused).
void CountIndividualUses(FileServices& files, const std::string& directory, int count,
                         NameTable& table, ProgressSink& progress,
                         std::vector<NameUseSplit>* split = nullptr);
void CountMarriageUses(FileServices& files, const std::string& directory, int count,
                       NameTable& table, ProgressSink& progress,
                       std::vector<NameUseSplit>* split = nullptr);

enum class EditOutcome { kCaseCorrection, kRenameInPlace, kMerge, kDelete, kNoChange };

struct EditDecision {
  EditOutcome outcome = EditOutcome::kNoChange;
  int targetPosition = 0;  // merge only: the table position of the target
};

// The edit popup's line editor takes a new text of at most this many
// characters, each a byte that keys::IsTypedCharacter types.
constexpr int kMostTyped = 16;
// Why the popup could not give this CP437 text (too long, a control
// character), or empty when it could.
std::string WhyUntypeable(const std::string& cp437);

// What typing newText (trailing blanks already removed) over the entry at
// table position cur does, by the neighbour scan of the sorted table.
EditDecision ClassifyNewText(NameTable& table, int cur, const std::string& newText);

// What the reference rewrite reports while it runs.
class RewriteProgress {
 public:
  virtual ~RewriteProgress() = default;
  virtual void Start() = 0;                                   // before the passes
  virtual void IndividualStep(int i, int count) = 0;          // before record i
  virtual void MarriageStep(int m, int count) = 0;            // before record m
  virtual void Remaining(int stillToFind) = 0;                // a record changed
  virtual void BetweenPasses() = 0;                           // after individuals
  virtual void AfterMarriageRecord() = 0;                     // end of each marriage step
};

// Replaces oldNumber by newNumber (0 for a delete) in every name slot of live
// individuals, then marriages, writing each changed record back at once and
// stopping once `uses` slots are rewritten. Returns the slots rewritten.
int RewriteReferences(FileServices& files, const std::string& directory, int individualCount,
                      int marriageCount, std::int16_t oldNumber, std::int16_t newNumber,
                      std::int16_t uses, RewriteProgress& progress);
// The same passes without the early stop: every name slot of a live record
// that holds oldNumber gets newNumber, whatever the count, as the next start
// finishes an edit cut short. Returns the slots rewritten (0 when none was
// left).
int RewriteEveryReference(FileServices& files, const std::string& directory, int individualCount,
                          int marriageCount, std::int16_t oldNumber, std::int16_t newNumber);

// Whether a run may write all it will: INDIV2.DAT, MARR2.DAT and NAME2.DAT
// when they exist (a missing one is the census's to report), the files the
// variant makes that it empties or writes in place when they exist, and the
// directory, which must take the files the variant makes. Asked once the
// directory is chosen, before anything is read, so that a database the user
// cannot write is refused while it is whole, not at the first edit; opens,
// creates and changes nothing. Throws the FileError that names the first
// file or directory that cannot be written, its reason ending in "; nothing
// has been changed".
void CheckDatabaseWritable(FileServices& files, const std::string& directory, const NameFileVariant& variant);

// Pushes INDIV2.DAT and MARR2.DAT to the disk (each opened, flushed and
// closed): done before the new name file is written, so that after a power
// cut the name file is never newer than the references rewritten by the
// session's edits.
void FlushReferenceFiles(FileServices& files, const std::string& directory);

// Carries out a decided edit on the table and the files: text replaced for a
// case correction or rename in place; references rewritten and the use count
// moved for a merge or delete. A delete is the caller's decision
// (EditDecision{EditOutcome::kDelete}); a merge target is another position
// than cur, as ClassifyNewText gives it. A merged or deleted entry keeps its
// text and number with use count 0. A file error in the rewrite leaves the
// records already rewritten and the table as it was.
class SlotIndex;
class WriterSession;
struct EditContext {
  FileServices& files;
  std::string directory;
  int individualCount;
  int marriageCount;
  NameTable& table;
  // When set, the references are rewritten through it rather than by full
  // passes over both files, with the same bytes written (see slot_index.h).
  SlotIndex* index = nullptr;
  // When set, a writer's session: a new text goes into its journal, and the
  // files are checked and the journal flushed before references are
  // rewritten.
  WriterSession* session = nullptr;
};
void ApplyEdit(EditContext& ctx, int cur, const std::string& newText, const EditDecision& decision,
               RewriteProgress& progress);

// Progress that goes nowhere, for the companion tool and for tests.
class NullProgress : public ProgressSink {
 public:
  void Step(double, int) override {}
};
class NullRewriteProgress : public RewriteProgress {
 public:
  void Start() override {}
  void IndividualStep(int, int) override {}
  void MarriageStep(int, int) override {}
  void Remaining(int) override {}
  void BetweenPasses() override {}
  void AfterMarriageRecord() override {}
};

// The census in one call, for a caller without a screen: the record counts
// and the name load in the variant's order, the table made by the variant,
// then both counting passes.
struct CensusOptions {
  ProgressSink* load = nullptr;         // not told when null, nor when the variant shows no load progress
  ProgressSink* individuals = nullptr;  // not told when null
  ProgressSink* marriages = nullptr;    // not told when null
  // When set: resized to N + 1 and filled by the counting passes (element 0
  // unused).
  std::vector<NameUseSplit>* split = nullptr;
};
struct Census {
  std::array<std::uint8_t, kHeaderLength> header{};  // NAME2.DAT's header record
  std::int16_t nameCount = 0;
  std::int16_t individualCount = 0;
  std::int16_t marriageCount = 0;
  NameTable* table = nullptr;  // owned by the variant; in load order
};
Census RunCensus(FileServices& files, const std::string& directory, NameFileVariant& variant,
                 const CensusOptions& options = {});

// The first half of the census, for the programs, which show each counting
// pass in a window of its own: the record counts and the name load in the
// variant's order, with the table loaded but not yet counted. load is told
// of every name when the variant shows the load's progress; afterLoad runs
// once the names are in, before KESTRL4A's record counts (the programs take
// their "Gathering information" window down there).
Census StartCensus(FileServices& files, const std::string& directory, NameFileVariant& variant,
                   ProgressSink* load, const std::function<void()>& afterLoad = {});

}  // namespace k4

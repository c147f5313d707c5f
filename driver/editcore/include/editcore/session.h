// What keeps a writer's session safe: the database lock, held from before
// the first read to the end; a check before each write that the three files
// are still the ones read; and the journal that lets the next start finish
// what a killed run, a power cut or a full disk left half done.
//
// Merges and deletes reach INDIV2.DAT and MARR2.DAT at once; renames reach
// only the name table until the final write. So that a slot moved by a merge
// into a renamed name never shows the name's old text, every rename is
// written to the journal KESTRL4.JNL in the database directory, and the
// journal is flushed before any later reference rewrite. The next start
// takes the journal's texts up again. A merge or delete is written to the
// journal, flushed, before its first reference moves, and marked finished
// once its references are on the disk; the next start finishes one that
// was cut short before it reads the names. KESTRL4B writes NAME2.DAT in
// place: its work file is flushed and marked complete in the journal before
// that write, so that the next start can redo the write from it. The journal
// goes once the new name file is on the disk.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dbfiles/nametable.h"
#include "dbfiles/records.h"
#include "platform/files.h"

namespace k4 {

inline constexpr const char* kJournalFileName = "KESTRL4.JNL";
// The journal rewritten whole, before it takes the journal's place.
inline constexpr const char* kFreshJournalFileName = "KESTRL4.JNN";

// A merge (into `to`) or a delete (`to` 0) of name `from`, with the texts
// the two names showed when it began.
struct JournalEdit {
  std::int16_t from = 0, to = 0;
  std::string fromText, toText;
  bool operator==(const JournalEdit&) const = default;
};

// What a journal holds: the last text given to each name number, whether
// the work file was complete for an in-place write, and a merge or delete
// begun and not marked finished.
struct JournalContents {
  bool present = false;
  std::map<std::int16_t, std::string> texts;
  bool workFileComplete = false;
  std::optional<JournalEdit> editUnderWay;
  int records = 0;  // whole records read, the header included
};
// Reads the journal of a directory; a record that is torn or damaged ends
// it (what follows it was never flushed). No journal: present false.
JournalContents ReadJournal(FileServices& files, const std::string& directory);

// What the start of a session found of an earlier one and what it did, as
// lines for the user; empty when there was nothing to find.
struct Recovery {
  std::vector<std::string> lines;
  std::map<std::int16_t, std::string> texts;  // to be taken up by the table after the load
  // A merge or delete the journal shows under way, now finished; a line
  // tells of it when it had references left to move.
  std::optional<JournalEdit> finishedEdit;
};

class WriterSession {
 public:
  // Takes the database lock for `program` (DatabaseBusy when another
  // writer holds it). Reads nothing. The lock is held to the end of the
  // services or of the process (a caller may let go of it sooner with
  // FileServices::UnlockDatabase).
  WriterSession(FileServices& files, std::string directory, std::string program);
  WriterSession(const WriterSession&) = delete;
  WriterSession& operator=(const WriterSession&) = delete;

  // Finishes or takes up what an earlier session left: a restore of the
  // three files cut short (editcore/replace_set.h), which decides the set
  // the rest reads; a merge or delete cut short, every reference still to
  // the old name moved to the target (or made 0) and the two files flushed,
  // a line telling of it when any was left; then an in-place write
  // begun from a complete work file is redone and the journal goes; a
  // journal of renames that NAME2.DAT holds already goes; any other stays,
  // rewritten whole, its texts handed back for the table. Then notes the
  // identities of the three files.
  Recovery Recover();
  // The texts of a recovery put into a table in load order (position =
  // name number); a number outside the table is left alone.
  static void TakeUpTexts(const Recovery& recovery, NameTable& table);

  // Throws ProgramEnd (status 1) naming the file when one of the three is
  // no longer the file this session read (replaced, or of another size).
  void CheckUnchanged();
  // A rename or case correction of name `number`, into the journal; it
  // reaches the disk at the next BeforeRewrite or BeforeFinalWrite.
  void RecordText(std::int16_t number, const std::string& text);
  // Before references are rewritten: the files checked, the journal flushed.
  void BeforeRewrite();
  // Before the references of a merge or delete move: BeforeRewrite, then
  // the edit in the journal, flushed. EditFinished once its references are
  // all rewritten: the mark reaches the journal at its next flush, after
  // INDIV2.DAT and MARR2.DAT themselves, so that the journal never calls an
  // edit finished that a power cut could still leave half done.
  void BeginEdit(const JournalEdit& edit);
  void EditFinished();
  // Before the final write: the same.
  void BeforeFinalWrite() { BeforeRewrite(); }
  // KESTRL4B, before its in-place write: the work file and its directory
  // entry flushed, then the journal told that it is complete.
  void WorkFileComplete(const std::string& workFile);
  // After the new name file is on the disk: the journal removed, the
  // directory flushed.
  void Finished();

  const std::string& directory() const { return directory_; }

 private:
  void Append(char kind, std::int16_t number, const std::string& text);
  void Rewrite(const std::map<std::int16_t, std::string>& texts);
  // Whether NAME2.DAT (n names) holds every text already.
  bool AlreadyWritten(const std::map<std::int16_t, std::string>& texts, int n);
  void FlushJournal();
  // The finish of the edit before, once its references are on the disk.
  void MarkEditFinished();
  // Every reference still to the edit's old name moved, the files flushed;
  // answers the references moved.
  int FinishEdit(const JournalEdit& edit);

  FileServices& files_;
  std::string directory_;
  std::string journal_;
  int records_ = 0;           // records in the journal, its header included
  bool unflushed_ = false;    // records written since the last flush
  bool entryFlushed_ = false; // the journal's directory entry is on the disk
  std::optional<std::int16_t> underWay_;  // the old name of an edit begun, not yet done
  std::optional<std::int16_t> finished_;  // an edit done, its mark not yet written
  std::array<FileIdentity, 3> identities_{};
  bool noted_ = false;
};

}  // namespace k4

// The lock, the identity check and the journal of a writer's session.
//
// The journal is a file of 24-byte records: a kind byte ('K' the header,
// 'T' a text given to a name, 'W' the work file complete for an in-place
// write, 'M' a merge begun, with the old name's number and text, followed
// by 'I' with its target's, 'D' a delete begun, 'F' the edit of that number
// finished), the name number (0 in the header and 'W'), the text in 17
// bytes after NULs, its length, a spare byte and a Fletcher-16 check of the
// 22 bytes before it. Records are only ever added; what follows the last
// flush may be lost or torn by a power cut, so the first record that fails
// its check ends the journal.
#include "editcore/session.h"

#include "editcore/replace_set.h"

#include <algorithm>
#include <optional>

#include "editcore/editcore.h"
#include "ordering/ordering.h"
#include "platform/fatal.h"
#include "platform/open_file.h"

namespace k4 {

namespace {

constexpr int kJournalRecordLength = 24;
constexpr char kHeaderKind = 'K', kTextKind = 'T', kWorkFileKind = 'W';
constexpr char kMergeKind = 'M', kIntoKind = 'I', kDeleteKind = 'D', kFinishedKind = 'F';
constexpr char kMagic[] = "KESTRL4 JOURNAL";
constexpr const char* kDatabaseFiles[] = {kIndividualFileName, kMarriageFileName, kNameFileName};

using JournalRecord = std::array<std::uint8_t, kJournalRecordLength>;

std::uint16_t Fletcher16(std::span<const std::uint8_t> bytes) {
  std::uint16_t a = 0, b = 0;
  for (const std::uint8_t byte : bytes) {
    a = static_cast<std::uint16_t>((a + byte) % 255);
    b = static_cast<std::uint16_t>((b + a) % 255);
  }
  return static_cast<std::uint16_t>(b << 8 | a);
}

JournalRecord Encode(char kind, std::int16_t number, const std::string& text) {
  JournalRecord r{};
  r[0] = static_cast<std::uint8_t>(kind);
  const auto n = EncodeInt16(number);
  r[1] = n[0];
  r[2] = n[1];
  const std::size_t length = std::min<std::size_t>(text.size(), kNameTextWidth);
  std::copy_n(text.begin(), length, r.begin() + 3);
  r[20] = static_cast<std::uint8_t>(length);
  const std::uint16_t check = Fletcher16(std::span<const std::uint8_t>(r).first(22));
  r[22] = static_cast<std::uint8_t>(check & 0xFF);
  r[23] = static_cast<std::uint8_t>(check >> 8);
  return r;
}

bool Valid(const JournalRecord& r) {
  const std::uint16_t check = Fletcher16(std::span<const std::uint8_t>(r).first(22));
  return r[22] == (check & 0xFF) && r[23] == (check >> 8) && r[20] <= kNameTextWidth;
}

std::string TextOf(const JournalRecord& r) { return std::string(r.begin() + 3, r.begin() + 3 + r[20]); }

// The end of KESTRL4B's redone write: nothing to show.
class QuietWrite : public WriteProgress {
 public:
  void Step(double, int) override {}
  void LoopDone() override {}
};

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

JournalContents ReadJournal(FileServices& files, const std::string& directory) {
  JournalContents contents;
  const std::string name = directory + kJournalFileName;
  if (!files.Exists(name)) return contents;
  contents.present = true;
  const std::int64_t size = files.Size(name);
  OpenFile file(files, files.OpenRecords(name, kJournalRecordLength));
  JournalRecord r{};
  const auto count = static_cast<int>(size / kJournalRecordLength);
  std::optional<JournalEdit> merge;  // an 'M' waiting for its 'I'
  for (int k = 1; k <= count; ++k) {
    files.ReadRecord(file.get(), k, r);
    if (!Valid(r)) break;
    const char kind = static_cast<char>(r[0]);
    if (k == 1 ? (kind != kHeaderKind || TextOf(r) != kMagic) : kind == kHeaderKind) break;
    // An 'M' is written with its 'I' and flushed with it: without it, the
    // merge never began.
    if (merge.has_value() != (kind == kIntoKind)) break;
    const std::int16_t number = DecodeInt16(r, 2);
    if (kind == kTextKind) contents.texts[number] = TextOf(r);
    if (kind == kWorkFileKind) contents.workFileComplete = true;
    if (kind == kMergeKind) merge = JournalEdit{number, 0, TextOf(r), ""};
    if (kind == kIntoKind) {
      merge->to = number;
      merge->toText = TextOf(r);
      contents.editUnderWay = merge;
      merge.reset();
    }
    if (kind == kDeleteKind) contents.editUnderWay = JournalEdit{number, 0, TextOf(r), ""};
    if (kind == kFinishedKind && contents.editUnderWay && contents.editUnderWay->from == number)
      contents.editUnderWay.reset();
    contents.records = k;
  }
  file.Close();
  return contents;
}

WriterSession::WriterSession(FileServices& files, std::string directory, std::string program)
    : files_(files), directory_(std::move(directory)), journal_(directory_ + kJournalFileName) {
  files_.LockDatabase(directory_, program);
}

Recovery WriterSession::Recover() {
  Recovery recovery;
  // A restore cut short first: the journal the next lines read is that of
  // the set of files it leaves.
  recovery.lines = FinishInterruptedReplacement(files_, directory_);
  JournalContents found = ReadJournal(files_, directory_);
  if (found.editUnderWay) {
    // The user confirmed this edit, so it is finished rather than undone;
    // finishing needs no list of the slots already moved, only the old
    // name's number, and can itself be cut short and done again.
    const JournalEdit& edit = *found.editUnderWay;
    const int moved = FinishEdit(edit);
    recovery.finishedEdit = edit;
    const std::string from = "\"" + edit.fromText + "\"";
    // Nothing left to move: the edit had ended on screen, and its mark was
    // lost with the stop.
    if (moved > 0)
      recovery.lines.push_back(
        edit.to == 0 ? "The last run on " + directory_ + " stopped in the middle of deleting " + from +
                           ": that delete has now been finished, with every reference to " + from + " taken away."
                     : "The last run on " + directory_ + " stopped in the middle of merging " + from + " into \"" +
                           edit.toText + "\": that merge has now been finished, with every reference to " + from +
                           " moved to \"" + edit.toText + "\".");
  }
  if (found.present) {
    const std::string work = directory_ + kNewNameFileName;
    OpenNameFile nameFile = OpenNameFileForLoad(files_, directory_);
    OpenFile names(files_, nameFile.handle);
    names.Close();
    const int n = std::max<int>(nameFile.count, 0);
    const bool workWhole = found.workFileComplete && files_.Exists(work) &&
                           files_.Size(work) == static_cast<std::int64_t>(n) * kWorkRecordLength;
    if (workWhole) {
      WorkFileNameTable table(files_, directory_, n);
      QuietWrite quiet;
      WriteNameFileInPlace(files_, directory_, nameFile.header, table, quiet,
                           [&] { files_.Delete(journal_); files_.FlushDirectory(journal_); });
      recovery.lines.push_back("The last run on " + directory_ +
                               " stopped while it was writing NAME2.DAT: that write has now been finished from "
                               "its work file NAME2.NEW, with every name it had.");
    } else if (!found.texts.empty() && AlreadyWritten(found.texts, n)) {
      // Stopped after the new name file was in place, before the journal went.
      files_.Delete(journal_);
      files_.FlushDirectory(journal_);
      recovery.lines.push_back("The last run on " + directory_ +
                               " stopped just after it wrote its names; they are all in NAME2.DAT.");
    } else if (!found.texts.empty()) {
      Rewrite(found.texts);
      recovery.texts = found.texts;
      recovery.lines.push_back("The last run on " + directory_ + " ended before it wrote its names: " +
                               Plural(found.texts.size(), "name it had changed is", "names it had changed are") +
                               " taken up again, and written with the others at the end of this run.");
    } else {
      files_.Delete(journal_);
      files_.FlushDirectory(journal_);
    }
  }
  // A file missing now is the census's to report, when it reads it.
  for (std::size_t i = 0; i < identities_.size(); ++i) {
    const std::string name = directory_ + kDatabaseFiles[i];
    if (files_.Exists(name)) identities_[i] = files_.Identify(name);
  }
  noted_ = true;
  return recovery;
}

int WriterSession::FinishEdit(const JournalEdit& edit) {
  const int individuals = ReadRecordCount(files_, directory_, kIndividualFileName);
  const int marriages = ReadRecordCount(files_, directory_, kMarriageFileName);
  const int moved = RewriteEveryReference(files_, directory_, individuals, marriages, edit.from, edit.to);
  // On the disk before the journal that tells of the edit goes.
  FlushReferenceFiles(files_, directory_);
  return moved;
}

void WriterSession::TakeUpTexts(const Recovery& recovery, NameTable& table) {
  for (const auto& [number, text] : recovery.texts) {
    if (number < 1 || number > table.size()) continue;
    NameEntry entry = table.ReadNameEntry(number);
    entry.text = text;
    table.WriteNameEntry(number, entry);
  }
}

void WriterSession::CheckUnchanged() {
  if (!noted_) return;
  for (std::size_t i = 0; i < identities_.size(); ++i) {
    const std::string name = directory_ + kDatabaseFiles[i];
    if (identities_[i] == FileIdentity{}) continue;  // missing at the start
    if (files_.Exists(name) && files_.Identify(name) == identities_[i]) continue;
    throw ProgramEnd(1, "error: " + name + " is no longer the file this run read: another program has replaced it "
                                          "or changed its size. Nothing more has been written; end the other "
                                          "program and run this one again.");
  }
}

bool WriterSession::AlreadyWritten(const std::map<std::int16_t, std::string>& texts, int n) {
  OpenFile names(files_, files_.OpenRecords(directory_ + kNameFileName, kNameRecordLength));
  std::array<std::uint8_t, kNameRecordLength> record{};
  bool all = true;
  for (const auto& [number, text] : texts) {
    if (number < 1 || number > n) continue;
    files_.ReadRecord(names.get(), number + 1, record);
    if (DecodeNameRecord(record).text != text) {
      all = false;
      break;
    }
  }
  names.Close();
  return all;
}

void WriterSession::Rewrite(const std::map<std::int16_t, std::string>& texts) {
  // Written beside and put in place whole, so that no torn tail of the old
  // one can come back and no moment is without it.
  const std::string fresh = directory_ + kFreshJournalFileName;
  files_.CreateEmpty(fresh);
  OpenFile file(files_, files_.OpenOrCreateRecords(fresh, kJournalRecordLength));
  int k = 0;
  files_.WriteRecord(file.get(), ++k, Encode(kHeaderKind, 0, kMagic));
  for (const auto& [number, text] : texts) files_.WriteRecord(file.get(), ++k, Encode(kTextKind, number, text));
  files_.Flush(file.get());
  file.Close();
  files_.Replace(fresh, journal_);
  files_.FlushDirectory(journal_);
  records_ = k;
  unflushed_ = false;
  entryFlushed_ = true;
}

void WriterSession::RecordText(std::int16_t number, const std::string& text) { Append(kTextKind, number, text); }

void WriterSession::BeforeRewrite() {
  CheckUnchanged();
  FlushJournal();
}

void WriterSession::BeginEdit(const JournalEdit& edit) {
  CheckUnchanged();
  MarkEditFinished();
  if (edit.to == 0) {
    Append(kDeleteKind, edit.from, edit.fromText);
  } else {
    Append(kMergeKind, edit.from, edit.fromText);
    Append(kIntoKind, edit.to, edit.toText);
  }
  FlushJournal();
  underWay_ = edit.from;
}

void WriterSession::EditFinished() {
  if (underWay_) finished_ = underWay_;
  underWay_.reset();
}

void WriterSession::MarkEditFinished() {
  if (!finished_) return;
  FlushReferenceFiles(files_, directory_);
  Append(kFinishedKind, *finished_, "");
  finished_.reset();
}

void WriterSession::WorkFileComplete(const std::string& workFile) {
  OpenFile work(files_, files_.OpenRecords(workFile, kWorkRecordLength));
  files_.Flush(work.get());
  work.Close();
  // The sort put the work file in place by a rename.
  files_.FlushDirectory(workFile);
  Append(kWorkFileKind, 0, "");
  FlushJournal();
}

void WriterSession::Finished() {
  // Recover left no journal that this session did not write itself.
  if (records_ == 0) return;
  files_.Delete(journal_);
  files_.FlushDirectory(journal_);
  records_ = 0;
  unflushed_ = false;
  entryFlushed_ = false;
  finished_.reset();
}

void WriterSession::Append(char kind, std::int16_t number, const std::string& text) {
  if (records_ == 0) {
    // A journal of this session only: a leftover that the recovery did not
    // take up would be a stray, and goes.
    files_.CreateEmpty(journal_);
    entryFlushed_ = false;
  }
  OpenFile file(files_, files_.OpenOrCreateRecords(journal_, kJournalRecordLength));
  if (records_ == 0) files_.WriteRecord(file.get(), ++records_, Encode(kHeaderKind, 0, kMagic));
  files_.WriteRecord(file.get(), ++records_, Encode(kind, number, text));
  file.Close();
  unflushed_ = true;
}

void WriterSession::FlushJournal() {
  MarkEditFinished();
  if (!unflushed_) return;
  OpenFile file(files_, files_.OpenRecords(journal_, kJournalRecordLength));
  files_.Flush(file.get());
  file.Close();
  if (!entryFlushed_) {
    files_.FlushDirectory(journal_);
    entryFlushed_ = true;
  }
  unflushed_ = false;
}

}  // namespace k4

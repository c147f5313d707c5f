// The two choices of store, census order, sort and writer.
#include "editcore/variant.h"

#include <algorithm>
#include <stdexcept>

#include "editcore/editcore.h"
#include "editcore/session.h"

namespace k4 {
namespace {

// The table exists only once CreateNameTable has run. Sorting, writing and the session writer of
// both variants reach it through here, so a call made too early throws instead of following a null
// pointer.
template <typename Table>
Table& Made(const std::unique_ptr<Table>& table) {
  if (!table) throw std::logic_error("the name table is used before it is made");
  return *table;
}

// The flag is `reused`: CheckDatabaseWritable asks of such a file that it can be written as well
// as created. The old name file gets the create check alone.
constexpr MadeFile kMemoryVariantFiles[] = {{kReplacingNameFile, true}, {kOldNameFileName, false}};

// Room for the journal of a session of many renames.
constexpr std::int64_t kJournalRoom = 64 * 1024;
constexpr MadeFile kWorkFileVariantFiles[] = {{kNewNameFileName, true}, {kSortFileNames[0], true}, {kSortFileNames[1], true}};

class MemoryVariant : public NameFileVariant {
 public:
  std::span<const MadeFile> filesMade() const override { return kMemoryVariantFiles; }
  CountOrder countOrder() const override { return CountOrder::kNameFileFirst; }
  bool loadShowsProgress() const override { return false; }
  // The variant keeps ownership and hands out a reference. A second call destroys the earlier
  // table, so a reference from the first call must not be used after it.
  NameTable& CreateNameTable(FileServices&, const std::string&, int n) override {
    table_ = std::make_unique<MemoryNameTable>(n);
    return *table_;
  }
  // The Shell sort shows no progress.
  void SortNameTable(FileServices&, const std::string&, ProgressSink&) override { k4::SortNameTable(Made(table_)); }
  void WriteNameFile(FileServices& files, const std::string& directory,
                     const std::array<std::uint8_t, kHeaderLength>& header, WriteProgress& progress) override {
    // The individual and marriage files are flushed before the name file is replaced, so the
    // references go out ahead of the names they number.
    FlushReferenceFiles(files, directory);
    WriteNameFileReplacing(files, directory, header, Made(table_), progress);
  }
  void WriteNameFileInSession(FileServices& files, const std::string& directory,
                              const std::array<std::uint8_t, kHeaderLength>& header, WriteProgress& progress,
                              WriterSession& session) override {
    // The session is told before the flush and the replacement begin, and told it is finished
    // after both return. If the writer throws, Finished is skipped.
    session.BeforeFinalWrite();
    WriteNameFile(files, directory, header, progress);
    session.Finished();
  }
  // The new name file stands beside the old one: a header record and n names. With 21-byte
  // records, 100 names need 101 * 21 = 2121 bytes plus the 65536 of the journal; a negative n
  // counts as none.
  std::int64_t SpaceNeeded(int n) const override {
    return static_cast<std::int64_t>(std::max(n, 0) + 1) * kNameRecordLength + kJournalRoom;
  }

 private:
  std::unique_ptr<MemoryNameTable> table_;
};

class WorkFileVariant : public NameFileVariant {
 public:
  std::span<const MadeFile> filesMade() const override { return kWorkFileVariantFiles; }
  CountOrder countOrder() const override { return CountOrder::kRecordCountsFirst; }
  bool loadShowsProgress() const override { return true; }
  NameTable& CreateNameTable(FileServices& files, const std::string& directory, int n) override {
    table_ = std::make_unique<WorkFileNameTable>(files, directory, n);
    return *table_;
  }
  void SortNameTable(FileServices& files, const std::string& directory, ProgressSink& progress) override {
    // The sort is given the directory and the number of names, not the table, since it works on
    // the files themselves.
    k4::SortNameTable(files, directory, Made(table_).size(), progress);
  }
  void WriteNameFile(FileServices& files, const std::string& directory,
                     const std::array<std::uint8_t, kHeaderLength>& header, WriteProgress& progress) override {
    FlushReferenceFiles(files, directory);
    WriteNameFileInPlace(files, directory, header, Made(table_), progress);
  }
  void WriteNameFileInSession(FileServices& files, const std::string& directory,
                              const std::array<std::uint8_t, kHeaderLength>& header, WriteProgress& progress,
                              WriterSession& session) override {
    // WriteNameFile is not reused here, because the session must hear that the work file is
    // complete after the flush but before the first write in place.
    session.BeforeFinalWrite();
    FlushReferenceFiles(files, directory);
    WorkFileNameTable& table = Made(table_);
    // With no names there is no work file, and nothing a redo would need.
    if (table.size() > 0) session.WorkFileComplete(table.workFileName());
    // Finished goes in as a callback, so the writer decides when it runs, unlike in the memory
    // variant.
    WriteNameFileInPlace(files, directory, header, table, progress, [&] { session.Finished(); });
  }
  // The last merge of the sort: NAME2.XXX and NAME2.XXY side by side, then
  // the final pass's 25-byte copy beside NAME2.XXX.
  std::int64_t SpaceNeeded(int n) const override {
    // NAME2.XXX is there in both stages, so just the larger companion is added: with 25-byte work
    // records, 100 names need 100 * (19 + 25) = 4400 bytes plus the journal.
    const auto names = static_cast<std::int64_t>(std::max(n, 0));
    return names * (19 + std::max(19, kWorkRecordLength)) + kJournalRoom;
  }

 private:
  std::unique_ptr<WorkFileNameTable> table_;
};

}  // namespace

std::unique_ptr<NameFileVariant> MakeMemoryVariant() { return std::make_unique<MemoryVariant>(); }
std::unique_ptr<NameFileVariant> MakeWorkFileVariant() { return std::make_unique<WorkFileVariant>(); }

}  // namespace k4

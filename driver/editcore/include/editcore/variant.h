// What KESTRL4A and KESTRL4B do differently below the screen, described once
// and without a screen, so that the programs and the companion tool take the
// same choice of store, census order, sort and writer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "dbfiles/nametable.h"
#include "dbfiles/records.h"
#include "ordering/ordering.h"
#include "platform/files.h"

namespace k4 {

// The order of the start-up reads, which shows only in which file error
// comes first.
enum class CountOrder {
  kNameFileFirst,     // NAME2.DAT, then INDIV2.DAT and MARR2.DAT (KESTRL4A)
  kRecordCountsFirst  // INDIV2.DAT and MARR2.DAT, then NAME2.DAT (KESTRL4B)
};

// A file a run makes in the database directory besides the three of the
// database.
struct MadeFile {
  const char* name;
  // An existing file of the name is emptied or written in place, and so
  // must be writable; otherwise one there is replaced by a rename.
  bool reused;
};

// What KESTRL4A and KESTRL4B do differently below the screen: where the
// name table lives, the order of the census reads, the sort and the writer
// of the new name file.
class WriterSession;

class NameFileVariant {
 public:
  virtual ~NameFileVariant() = default;
  // NAME2.K4N and NAME2.OLD (A); NAME2.NEW, NAME2.XXX and NAME2.XXY (B).
  virtual std::span<const MadeFile> filesMade() const = 0;
  virtual CountOrder countOrder() const = 0;   // kNameFileFirst (A), kRecordCountsFirst (B)
  virtual bool loadShowsProgress() const = 0;  // B steps the progress for every name loaded
  // The store for n entries, owned by the variant until the next call.
  virtual NameTable& CreateNameTable(FileServices& files, const std::string& directory, int n) = 0;
  // The rest work on the store made last (std::logic_error before the first).
  virtual void SortNameTable(FileServices& files, const std::string& directory, ProgressSink& progress) = 0;
  virtual void WriteNameFile(FileServices& files, const std::string& directory,
                             const std::array<std::uint8_t, kHeaderLength>& header, WriteProgress& progress) = 0;
  // The same as the end of a writer's session: the files checked and the
  // journal flushed first; KESTRL4B's work file marked complete before its
  // in-place write; the journal removed once the new name file is on the
  // disk.
  virtual void WriteNameFileInSession(FileServices& files, const std::string& directory,
                                      const std::array<std::uint8_t, kHeaderLength>& header,
                                      WriteProgress& progress, WriterSession& session) = 0;
  // The free bytes the closing sequence needs beside the files there now,
  // for n names: KESTRL4A's new name file; KESTRL4B's sort files at their
  // largest; and room for the journal.
  virtual std::int64_t SpaceNeeded(int n) const = 0;
};

// KESTRL4A: the arrays in memory, the Shell sort, NAME2.K4N written and
// swapped in with NAME2.OLD kept.
std::unique_ptr<NameFileVariant> MakeMemoryVariant();
// KESTRL4B: the work file NAME2.NEW, the sort through NAME2.XXX and
// NAME2.XXY, NAME2.DAT written in place.
std::unique_ptr<NameFileVariant> MakeWorkFileVariant();

}  // namespace k4

// Name ordering and rebuild: the standard capitalisation, the sort key, the
// two sorts, the tree links and the two writers of the new name file. No
// screen: progress goes out through the small interfaces below.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dbfiles/nametable.h"
#include "dbfiles/records.h"
#include "platform/files.h"

namespace k4 {

// Rewrites a loaded name in the standard capitalisation, in place; the
// trailing blanks are dropped.
void CapitaliseName(std::string& name);

// The sort key: a to z upper-cased, every other byte as it is.
std::string SortKey(const std::string& text);
// Byte-by-byte unsigned comparison of two keys, a prefix first: <0, 0, >0.
int CompareKeys(const std::string& a, const std::string& b);

// Progress of a long pass: step i of n (i may end in .5).
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Step(double i, int n) = 0;
};

// Progress of the final write, which also takes down its phase window.
class WriteProgress : public ProgressSink {
 public:
  // After the loop: 75 blanks on rows 24 and 25 in the colours in force,
  // then CloseWindow.
  virtual void LoopDone() = 0;
};

// KESTRL4A: Shell sort of positions 1 to N of the arrays.
void SortNameTable(MemoryNameTable& table);
// KESTRL4B: runs of 50 merged through NAME2.XXX and NAME2.XXY, then the work
// file replaced by its sorted copy.
void SortNameTable(FileServices& files, const std::string& directory, int n, ProgressSink& progress);

// Links the sorted table as a search tree rooted at name number 1.
void BuildNameTree(NameTable& table);

// KESTRL4B: NAME2.DAT rewritten in place, flushed, then NAME2.NEW deleted.
void WriteNameFileInPlace(FileServices& files, const std::string& directory,
                          const std::array<std::uint8_t, kHeaderLength>& header,
                          NameTable& table, WriteProgress& progress);
// KESTRL4A: NAME2.NEW written from empty and flushed; NAME2.OLD made a
// second name of NAME2.DAT; NAME2.NEW renamed over NAME2.DAT; the directory
// flushed. A complete NAME2.DAT exists at every moment.
void WriteNameFileReplacing(FileServices& files, const std::string& directory,
                            const std::array<std::uint8_t, kHeaderLength>& header,
                            NameTable& table, WriteProgress& progress);

}  // namespace k4

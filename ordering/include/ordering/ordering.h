// Name ordering and rebuild: the standard capitalisation, the sort key, the
// two sorts, the tree links and their check, and the two writers of the new
// name file. No screen: progress goes out through the small interfaces below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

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

// What is wrong with the tree links of a name file.
enum class TreeFaultKind { kLinkRange, kRoot, kReachedTwice, kUnreached, kOrder };
struct TreeFault {
  TreeFaultKind kind;
  int name = 0;        // the name the fault is reported at
  int other = 0;       // kLinkRange: the link's value; kReachedTwice: the name whose link reached it again;
                       // kOrder: the name walked just before
  bool right = false;  // kLinkRange, kReachedTwice: the right link (else the left)
  bool operator==(const TreeFault&) const = default;
};
struct NameLinks {
  std::int16_t left = 0, right = 0;
};
// The tree of names 1..present (links[k], texts[k] for k = 1..present,
// element 0 unused), N = nameCount the header's count (links may name 1..N;
// a name above `present` has no record and no links).
// Faults, in this order: links outside 0..N (per name, left then right; such
// a link is not followed); name 1 a child of another name (kRoot at 1); a
// name 2..present that no link reaches but which has a child (kRoot, heads a
// tree of its own); during an in-order walk from name 1: a name reached
// again (kReachedTwice, not entered again), a name that sorts before the one
// walked before it by the sort key (kOrder); after the walk: names
// 1..present never reached (kUnreached). With N = 0 only the links are
// checked and nothing is walked.
// order: the name numbers as the walk met them.
struct TreeCheck {
  std::vector<TreeFault> faults;
  std::vector<int> order;
};
TreeCheck CheckNameTree(std::span<const NameLinks> links, std::span<const std::string> texts, int nameCount,
                        int present);

// KESTRL4B: NAME2.DAT rewritten in place, flushed, then NAME2.NEW deleted
// and the directory flushed. written, when set, runs once NAME2.DAT is on
// the disk and before the work file goes (the journal of the session goes
// there, while the work file could still redo the write).
void WriteNameFileInPlace(FileServices& files, const std::string& directory,
                          const std::array<std::uint8_t, kHeaderLength>& header,
                          NameTable& table, WriteProgress& progress,
                          const std::function<void()>& written = {});

// KESTRL4A's new name file before it takes the place of NAME2.DAT: a name
// of its own, never KESTRL4B's work file NAME2.NEW.
inline constexpr const char* kReplacingNameFile = "NAME2.K4N";
// KESTRL4A: NAME2.K4N written from empty and flushed; NAME2.OLD made a
// second name of NAME2.DAT; NAME2.K4N renamed over NAME2.DAT; the directory
// flushed. A complete NAME2.DAT exists at every moment.
void WriteNameFileReplacing(FileServices& files, const std::string& directory,
                            const std::array<std::uint8_t, kHeaderLength>& header,
                            NameTable& table, WriteProgress& progress);

}  // namespace k4

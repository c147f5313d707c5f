// Shared by the ordering tests: the key written out on its own, a maker of
// awkward names, the Shell sort transcribed plainly, a log of the bytes each
// record transfer covers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/forwarding_files.h"

namespace k4::test {

inline const std::string kDir = "C:\\TVR\\DATA\\";

// The key as the users see it: a to z in capitals, then plain byte order
// (std::string compares unsigned bytes).
inline std::string Key(const std::string& text) { return AsciiUpper(text); }

// Names like those of old databases, with the awkward cases mixed in: bytes
// either side of the letters and above 127, names equal but for case,
// prefixes of other names, exact repeats and the odd empty name.
class NameMaker {
 public:
  explicit NameMaker(unsigned seed) : rng_(seed) {}

  std::string Next() {
    std::string name;
    const int kind = Pick(100);
    if (made_.empty() || kind < 55) {
      name = Fresh();
    } else if (kind < 70) {
      name = Earlier();
      for (char& c : name) {
        if (Pick(2) == 0) c = FlipCase(c);
      }
    } else if (kind < 80) {
      name = Earlier();
      name.resize(static_cast<std::size_t>(Pick(static_cast<int>(name.size()) + 1)));
    } else if (kind < 88) {
      name = Earlier();
    } else if (kind < 97) {
      name = Earlier() + Fresh();
      name.resize(std::min<std::size_t>(name.size(), 17));
    }  // else: an empty name
    made_.push_back(name);
    return name;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string Earlier() { return made_[static_cast<std::size_t>(Pick(static_cast<int>(made_.size())))]; }
  static char FlipCase(char c) { return AsciiUpper(c) != c ? AsciiUpper(c) : AsciiLower(c); }
  std::string Fresh() {
    static const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static const std::string odd = " '-.@[\\]^_`{|}~";
    std::string name;
    const int length = 1 + Pick(17);
    for (int i = 0; i < length; ++i) {
      const int kind = Pick(20);
      if (kind < 16) {
        name += plain[static_cast<std::size_t>(Pick(static_cast<int>(plain.size())))];
      } else if (kind < 18) {
        name += odd[static_cast<std::size_t>(Pick(static_cast<int>(odd.size())))];
      } else {
        name += static_cast<char>(128 + Pick(128));
      }
    }
    return name;
  }

  std::mt19937 rng_;
  std::vector<std::string> made_;
};

inline std::vector<std::string> RandomNames(int n, unsigned seed) {
  NameMaker maker(seed);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(maker.Next());
  return names;
}

// The Shell sort exactly as the programs' design gives it, on a plain list
// (element 0 unused), to tell the order in which equal keys are left.
template <class T, class Greater>
void ReferenceShellSort(std::vector<T>& v, int n, Greater greater) {
  int gap = n / 2;
  while (gap > 0) {
    for (int i = gap; i <= n - 1; i++) {
      int j = i - gap + 1;
      while (j >= 1) {
        if (greater(v[j], v[j + gap])) {
          std::swap(v[j], v[j + gap]);
          j = j - gap;
        } else {
          break;
        }
      }
    }
    gap = gap / 2;
  }
}

// An operations log with the database directory taken out of its names.
inline std::vector<std::string> Shortened(const std::vector<std::string>& log) {
  std::vector<std::string> lines;
  for (std::string line : log) {
    for (std::size_t at; (at = line.find(kDir)) != std::string::npos;) line.erase(at, kDir.size());
    lines.push_back(line);
  }
  return lines;
}

// The lines of an operations log that begin with `prefix`.
inline std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// File services that note each operation with the bytes of the file it
// covers, whatever record length the handle was opened with: a read or
// write of record n through a handle of length L covers bytes (n - 1) * L
// on, as many as the buffer holds. Names lose the database directory.
class TransferLog : public ForwardingFileServices {
 public:
  struct Entry {
    std::string what;  // "read", "write" or the method name of any other operation
    std::string file;  // for Rename and Replace: "FROM TO"
    std::int64_t from = 0, to = 0;  // bytes [from, to) of a read or write
  };

  explicit TransferLog(FileServices& inner) : ForwardingFileServices(inner), inner_(inner) {}
  const std::vector<Entry>& entries() const { return entries_; }

  FileHandle OpenRecords(const std::string& name, int length) override {
    return Opened(inner_.OpenRecords(name, length), "OpenRecords", name, length);
  }
  FileHandle OpenOrCreateRecords(const std::string& name, int length) override {
    return Opened(inner_.OpenOrCreateRecords(name, length), "OpenOrCreateRecords", name, length);
  }
  void ReadRecord(FileHandle h, int n, std::span<std::uint8_t> out) override {
    Transfer("read", h, n, out.size());
    inner_.ReadRecord(h, n, out);
  }
  void WriteRecord(FileHandle h, int n, std::span<const std::uint8_t> bytes) override {
    Transfer("write", h, n, bytes.size());
    inner_.WriteRecord(h, n, bytes);
  }
  FileHandle OpenBytes(const std::string& name) override {
    return Opened(inner_.OpenBytes(name), "OpenBytes", name, 0);
  }
  void ReadBytes(FileHandle h, std::span<std::uint8_t> out) override {
    Note("ReadBytes", open_[h].first);
    inner_.ReadBytes(h, out);
  }
  void Flush(FileHandle h) override {
    Note("Flush", open_[h].first);
    inner_.Flush(h);
  }
  void Close(FileHandle h) override {
    Note("Close", open_[h].first);
    inner_.Close(h);
    open_.erase(h);
  }
  void CreateEmpty(const std::string& name) override {
    Note("CreateEmpty", Short(name));
    inner_.CreateEmpty(name);
  }
  void Delete(const std::string& name) override {
    Note("Delete", Short(name));
    inner_.Delete(name);
  }
  void Rename(const std::string& from, const std::string& to) override {
    Note("Rename", Short(from) + " " + Short(to));
    inner_.Rename(from, to);
  }
  void Replace(const std::string& from, const std::string& to) override {
    Note("Replace", Short(from) + " " + Short(to));
    inner_.Replace(from, to);
  }
  void KeepCopy(const std::string& from, const std::string& to) override {
    Note("KeepCopy", Short(from) + " " + Short(to));
    inner_.KeepCopy(from, to);
  }
  void FlushDirectory(const std::string& name) override {
    Note("FlushDirectory", Short(name));
    inner_.FlushDirectory(name);
  }

 private:
  static std::string Short(std::string name) {
    for (std::size_t at; (at = name.find(kDir)) != std::string::npos;) name.erase(at, kDir.size());
    return name;
  }
  void Note(const std::string& what, const std::string& file) { entries_.push_back({what, file}); }
  FileHandle Opened(FileHandle h, const std::string& what, const std::string& name, int length) {
    Note(what, Short(name));
    open_[h] = {Short(name), length};
    return h;
  }
  void Transfer(const std::string& what, FileHandle h, int n, std::size_t size) {
    const auto& [file, length] = open_[h];
    const std::int64_t from = static_cast<std::int64_t>(n - 1) * length;
    entries_.push_back({what, file, from, from + static_cast<std::int64_t>(size)});
  }

  FileServices& inner_;
  std::vector<Entry> entries_;
  std::map<FileHandle, std::pair<std::string, int>> open_;  // handle -> (name, record length)
};

}  // namespace k4::test

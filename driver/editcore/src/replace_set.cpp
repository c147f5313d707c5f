/*
 * Swaps a group of database files for copies lying beside them so that a stop at any step can be
 * recovered from. ReplaceTogether puts a note of the whole job on the disk and then has Complete
 * rename the copies, delete the dropped files and remove the note. At the next start
 * FinishInterruptedReplacement goes by the note: without one, leftover copies are cleared; with
 * one, ParseNote reads it and Complete runs again.
 */
#include "editcore/replace_set.h"

#include <charconv>
#include <string_view>

#include "dbfiles/records.h"
#include "editcore/session.h"
#include "platform/fatal.h"
#include "platform/whole_file.h"

namespace k4 {
namespace {

// Both the names a note may hold and the copies looked for when clearing up; a note naming a file
// outside this list is refused as damaged.
constexpr const char* kSetFiles[] = {kNameFileName, kIndividualFileName, kMarriageFileName, kJournalFileName};
// The note is written beside first and renamed: a note under its name is whole.
constexpr const char* kNoteBeside = "KESTRL4.RSN";
constexpr std::string_view kHead = "kestrl4 replace 1";
constexpr std::string_view kEnd = "end";

struct Note {
  std::vector<ReplacedFile> replaced;
  std::vector<std::string> dropped;
};

bool Known(const std::string& name) {
  for (const char* known : kSetFiles) {
    if (name == known) return true;
  }
  return false;
}

// The note's lines; false when it is not whole.
bool ParseNote(std::string_view text, Note& note) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    // The last line needs its newline too, so a text cut anywhere fails here or at the test for
    // the end line.
    if (end == std::string_view::npos) return false;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 2 || lines.front() != kHead || lines.back() != kEnd) return false;
  for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
    const std::string_view line = lines[k];
    // A drop line with an unknown name falls through to the replace test below, which refuses it.
    if (line.starts_with("drop ") && Known(std::string(line.substr(5)))) {
      note.dropped.emplace_back(line.substr(5));
      continue;
    }
    // In "replace NAME2.DAT 1234" the last blank is at 17, so the name is the 9 characters from 8
    // and the size is "1234". A last blank at 8 or before leaves no name.
    const std::size_t blank = line.rfind(' ');
    if (!line.starts_with("replace ") || blank <= 8) return false;
    ReplacedFile f{std::string(line.substr(8, blank - 8)), 0};
    const std::string_view size = line.substr(blank + 1);
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), f.size);
    // The number must use up the rest of the line: "12x" stops at the x and is refused.
    if (error != std::errc() || end != size.data() + size.size() || !Known(f.name)) return false;
    note.replaced.push_back(std::move(f));
  }
  return true;
}

// The note's work from its first rename on: each copy still beside put in
// place (a copy already moved is its file now), the dropped files deleted,
// the note deleted.
int Complete(FileServices& files, const std::string& directory, const Note& note) {
  int moved = 0;
  for (const ReplacedFile& f : note.replaced) {
    const std::string copy = directory + ReplacementCopyName(f.name);
    if (files.Exists(copy)) {
      files.Replace(copy, directory + f.name);
      ++moved;
    }
    // Checked for moved and already moved files alike. A mismatch throws with the note still
    // there, so the next start comes back here.
    if (!files.Exists(directory + f.name) || files.Size(directory + f.name) != f.size) {
      throw FileError("finish the replacement of", directory + f.name, files.HostPath(directory + f.name),
                      "the file is neither the one put in place nor its copy; restore a backup again");
    }
  }
  // The renames reach the disk before anything is deleted; the note goes last, since it alone lets
  // a rerun finish the job.
  files.FlushDirectory(directory + kReplaceNoteName);
  for (const std::string& name : note.dropped) {
    if (files.Exists(directory + name)) files.Delete(directory + name);
  }
  files.Delete(directory + kReplaceNoteName);
  files.FlushDirectory(directory + kReplaceNoteName);
  return moved;
}

}  // namespace

std::string ReplacementCopyName(const std::string& databaseFile) {
  return databaseFile.substr(0, databaseFile.find('.')) + ".K4R";
}

// The copies must already lie under their ReplacementCopyName with their contents on the disk and
// the sizes given here; only their directory entries are flushed below.
void ReplaceTogether(FileServices& files, const std::string& directory, const std::vector<ReplacedFile>& replaced,
                     const std::vector<std::string>& dropped) {
  Note note{replaced, {}};
  std::string text = std::string(kHead) + "\n";
  for (const ReplacedFile& f : replaced) text += "replace " + f.name + " " + std::to_string(f.size) + "\n";
  for (const std::string& name : dropped) {
    text += "drop " + name + "\n";
    note.dropped.push_back(name);
  }
  text += std::string(kEnd) + "\n";
  // The copies' entries, then the note that vouches for them.
  files.FlushDirectory(directory + kNoteBeside);
  WriteFlushedFile(files, directory + kNoteBeside,
                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // The turning point: a stop before this rename leaves the old set, a stop after it is finished
  // forward.
  files.Replace(directory + kNoteBeside, directory + kReplaceNoteName);
  files.FlushDirectory(directory + kReplaceNoteName);
  Complete(files, directory, note);
}

std::vector<std::string> FinishInterruptedReplacement(FileServices& files, const std::string& directory) {
  if (!files.Exists(directory + kReplaceNoteName)) {
    int cleared = 0;
    for (const char* name : kSetFiles) {
      const std::string copy = directory + ReplacementCopyName(name);
      if (!files.Exists(copy)) continue;
      files.Delete(copy);
      ++cleared;
    }
    if (files.Exists(directory + kNoteBeside)) {
      files.Delete(directory + kNoteBeside);
      ++cleared;
    }
    if (cleared == 0) return {};
    files.FlushDirectory(directory + kReplaceNoteName);
    return {
        "A restore had been cut short before it changed the database, which is as it was; its copies are "
        "cleared away."};
  }
  Note note;
  const std::vector<std::uint8_t> noteBytes = ReadWholeFile(files, directory + kReplaceNoteName);
  if (!ParseNote(std::string_view(reinterpret_cast<const char*>(noteBytes.data()), noteBytes.size()), note)) {
    throw FileError("finish the restore noted in", directory + kReplaceNoteName,
                    files.HostPath(directory + kReplaceNoteName),
                    "the note is damaged; the database files may come from two states: restore a backup again");
  }
  // Counts only this run's renames, so it is 0 when the stop came after the last one.
  const int moved = Complete(files, directory, note);
  return {"A restore had been cut short after it began to replace the files; it is finished now (" +
          std::to_string(moved) + (moved == 1 ? " file" : " files") + " put in place)."};
}

}  // namespace k4

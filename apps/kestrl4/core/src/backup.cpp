// The backups of a database, made and checked.
#include "kestrl4/backup.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "kestrl4/apply.h"
#include "kestrl4/report_text.h"
#include "platform/host.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

// ParseManifest compares a manifest's first line with this exactly, so a change to it makes the
// backups already on disk count as not written by kestrl4.
constexpr std::string_view kManifestHead = "kestrl4 backup 1";
// The last line of a manifest. Its presence shows that the list above it was written to its end.
constexpr std::string_view kManifestEnd = "end";
// Where the manifest is written before it is put in place: a folder holds a
// backup only once its manifest has its name.
constexpr const char* kManifestBeside = "kestrl4-backup.new";

std::string Text(const FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
FileBytes Bytes(std::string_view text) { return FileBytes(text.begin(), text.end()); }

}  // namespace

// Gives a name such as "kestrl4-backup-20240305-140709", in local time. ParseBackupName recognises
// backups by exactly this form, so the two must be changed together.
std::string BackupFolderName(std::time_t when) {
  const std::tm local = LocalTime(when);
  char name[64];
  std::strftime(name, sizeof name, "kestrl4-backup-%Y%m%d-%H%M%S", &local);
  return name;
}

// The maker returns true for a folder it made and false for one that was already there, which
// tells MakeBackupOf to try the next name; any other failure is thrown. It keeps a reference to
// files and must not outlive it.
FolderMaker HostFolderMaker(FileServices& files) {
  return [&files](const std::string& dosFolder) {
    // The folder's name comes with its separator at the end, which is cut off for the host's path.
    const fs::path path = files.HostPath(dosFolder.substr(0, dosFolder.size() - 1));
    std::error_code error;
    if (fs::create_directory(path, error)) return true;
    if (error) throw FileError("create the folder", path.string(), path.string(), error.message());
    return false;
  };
}

// A count of -1 stands for none: for a file without a header, or one whose header cannot be read.
// The manifest shows it as "-".
ManifestFile Describe(const std::string& name, const FileBytes& bytes, bool hasHeader) {
  ManifestFile f{name, static_cast<std::int64_t>(bytes.size()), ChecksumOf(bytes), -1};
  if (hasHeader) {
    try {
      f.count = HeaderCount(bytes, name);
    } catch (const UnreadableDatabase&) {  // a damaged database is backed up as it is
    }
  }
  return f;
}

// Writes one line for each file, as "file NAME2.DAT 4096 ", the 16 checksum digits, then " 120".
// ParseManifest splits at single blanks, so a file's name must hold none.
std::string ManifestText(const std::vector<ManifestFile>& files) {
  std::string text = std::string(kManifestHead) + "\n";
  for (const ManifestFile& f : files) {
    text += "file " + f.name + " " + std::to_string(f.size) + " " + f.checksum + " " +
            (f.count < 0 ? std::string("-") : std::to_string(f.count)) + "\n";
  }
  return text + std::string(kManifestEnd) + "\n";
}

// Returns the files listed, or an empty list with the problem set. On success problem is left
// untouched, so the caller must pass it in empty.
std::vector<ManifestFile> ParseManifest(std::string_view text, std::string& problem) {
  std::vector<ManifestFile> files;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;  // a last line without its end is cut short
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty() || lines.front() != kManifestHead) {
    problem = "its manifest is not one kestrl4 wrote";
    return {};
  }
  if (lines.size() < 2 || lines.back() != kManifestEnd) {
    problem = "its manifest is cut short";
    return {};
  }
  for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
    std::string_view line = lines[k];
    std::vector<std::string> fields;
    // Running up to and including the line's size makes a blank at the end yield an empty last
    // field. Such a field, or one from a doubled blank, then fails the checks below and is not
    // passed over.
    for (std::size_t at = 0; at <= line.size();) {
      const std::size_t blank = std::min(line.find(' ', at), line.size());
      fields.emplace_back(line.substr(at, blank - at));
      at = blank + 1;
    }
    ManifestFile f;
    // The whole field must be a number of zero or more: "12x", "-5", an empty field and a value
    // too large for its type are all refused.
    const auto number = [](const std::string& s, auto& out) {
      const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
      return error == std::errc() && end == s.data() + s.size() && out >= 0;
    };
    // Only the length of the checksum is looked at here; CheckBackup compares its digits with the
    // file's.
    const bool good = fields.size() == 5 && fields[0] == "file" && number(fields[2], f.size) &&
                      fields[3].size() == 16 && (fields[4] == "-" || number(fields[4], f.count));
    if (!good) {
      problem = "line " + std::to_string(k + 1) + " of its manifest is damaged";
      return {};
    }
    f.name = fields[1];
    f.checksum = fields[3];
    files.push_back(std::move(f));
  }
  return files;
}

namespace {

// Points to bytes the caller owns, which must stay in place until the backup is made.
struct Source {
  std::string name;
  const FileBytes* bytes;
};

// Makes the folder, copies the files with the journal and the edits, and puts the manifest in
// place last. If it is cut short anywhere before that, the folder has no manifest and CheckBackup
// reports it as no whole backup.
Backup MakeBackupOf(FileServices& files, const std::string& directory, const std::vector<Source>& sources,
                    std::time_t when, const FolderMaker& makeFolder, const std::optional<std::string>& keptEdits) {
  const char sep = SeparatorOf(directory);
  Backup backup;
  const std::string base = BackupFolderName(when);
  // A second backup within the same second gets "-2" after its name, the next "-3". The loop ends
  // when makeFolder makes a folder or throws.
  for (int attempt = 1;; ++attempt) {
    backup.folder = directory + (attempt == 1 ? base : base + "-" + std::to_string(attempt)) + sep;
    if (makeFolder(backup.folder)) break;
  }
  std::vector<Source> all = sources;
  // Declared outside the block below because the list of sources points to it until the copying is
  // done.
  FileBytes journal;
  if (files.Exists(directory + kJournalFileName)) {
    journal = ReadWholeFile(files, directory + kJournalFileName);
    all.push_back({kJournalFileName, &journal});
  }
  std::vector<ManifestFile> manifest;
  for (const Source& source : all) {
    WriteFlushedFile(files, backup.folder + source.name, *source.bytes);
    // The journal is not a database file, so no count is looked for in it.
    manifest.push_back(Describe(source.name, *source.bytes, source.name != kJournalFileName));
    backup.copied.push_back(source.name);
  }
  // Edits that are given but empty are still kept as an empty file; only a missing value leaves
  // the file out. They are listed in the manifest but not in copied.
  if (keptEdits) {
    const FileBytes edits = Bytes(*keptEdits);
    WriteFlushedFile(files, backup.folder + kKeptEditsName, edits);
    manifest.push_back(Describe(kKeptEditsName, edits, false));
  }
  // The files' entries first, then the manifest that vouches for them.
  files.FlushDirectory(backup.folder + kManifestBeside);
  WriteFlushedFile(files, backup.folder + kManifestBeside, Bytes(ManifestText(manifest)));
  // The finished manifest takes its real name in one step, and the flush after it makes that name
  // last. The final flush is given the folder's own name without its separator, for the folder's
  // entry in the database directory.
  files.Replace(backup.folder + kManifestBeside, backup.folder + kManifestName);
  files.FlushDirectory(backup.folder + kManifestName);
  files.FlushDirectory(backup.folder.substr(0, backup.folder.size() - 1));
  return backup;
}

}  // namespace

// Saves the bytes already read, not a second reading, so the backup holds exactly the database the
// edits were worked out from.
Backup MakeBackup(FileServices& files, const std::string& directory, const DatabaseFiles& db, std::time_t when,
                  const FolderMaker& makeFolder, const std::optional<std::string>& keptEdits) {
  return MakeBackupOf(
      files, directory,
      {{kDatabaseFileNames[0], &db.names}, {kDatabaseFileNames[1], &db.individuals}, {kDatabaseFileNames[2], &db.marriages}}, when,
      makeFolder, keptEdits);
}

// Reads all the files before any folder is made, so a missing or unreadable one leaves no
// half-made backup behind. With allowMissing, an absent file is passed over and the backup holds
// the rest.
Backup BackUpDatabase(FileServices& files, const std::string& directory, std::time_t when,
                      const FolderMaker& makeFolder, bool allowMissing) {
  std::vector<FileBytes> read;
  std::vector<std::string> names;
  for (const char* name : kDatabaseFileNames) {
    if (!files.Exists(directory + name)) {
      if (allowMissing) continue;
      throw FileError("back up", directory + name, files.HostPath(directory + name), "the file is missing");
    }
    read.push_back(ReadWholeFile(files, directory + name));
    names.push_back(name);
  }
  std::vector<Source> sources;
  // The pointers are taken only now that read is complete: adding to it could move its elements
  // and leave earlier pointers dangling.
  for (std::size_t k = 0; k < read.size(); ++k) sources.push_back({names[k], &read[k]});
  return MakeBackupOf(files, directory, sources, when, makeFolder, std::nullopt);
}

// Reads every file the manifest lists and compares size and checksum, stopping at the first that
// differs. A FileError from a read goes to the caller; other findings are put in problem.
CheckedBackup CheckBackup(FileServices& files, const std::string& folder) {
  CheckedBackup checked;
  checked.folder = folder;
  if (!files.Exists(folder + kManifestName)) {
    checked.problem = "it has no manifest (a backup cut short, or one an older kestrl4 made)";
    return checked;
  }
  checked.files = ParseManifest(Text(ReadWholeFile(files, folder + kManifestName)), checked.problem);
  if (!checked.problem.empty()) return checked;
  for (const ManifestFile& f : checked.files) {
    if (!files.Exists(folder + f.name)) {
      checked.problem = f.name + " is missing";
      break;
    }
    FileBytes bytes = ReadWholeFile(files, folder + f.name);
    // The size is compared first, so a file cut short gets a message with both sizes and not just
    // a differing checksum.
    if (static_cast<std::int64_t>(bytes.size()) != f.size) {
      checked.problem = f.name + " holds " + std::to_string(bytes.size()) + " bytes, not the " +
                        std::to_string(f.size) + " its manifest gives";
      break;
    }
    if (ChecksumOf(bytes) != f.checksum) {
      checked.problem = f.name + " is not as it was backed up (its checksum differs)";
      break;
    }
    checked.bytes[f.name] = std::move(bytes);
  }
  // The bytes are handed out all together or not at all, so that a caller cannot restore part of a
  // damaged backup.
  if (!checked.problem.empty()) checked.bytes.clear();
  return checked;
}

namespace {

// The time stamp ("YYYYMMDD-HHMMSS") and the number added ("-2", 1 for
// none) of a backup folder's name; false for a name of another kind.
bool ParseBackupName(const std::string& name, std::string& stamp, int& attempt) {
  constexpr std::string_view kPrefix = "kestrl4-backup-";
  // Eight digits of date, a hyphen and six digits of time.
  constexpr std::size_t kStamp = 15;
  // The length is tested before any character is read, so a short name gives false.
  const auto digits = [&](std::size_t from, std::size_t count) {
    return from + count <= name.size() && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from),
                                                      name.begin() + static_cast<std::ptrdiff_t>(from + count),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t at = kPrefix.size();
  // "kestrl4-backup-20240305-140709-3" gives the stamp "20240305-140709" and the number 3. The
  // size is tested before the hyphen is looked at, because that reads the name by index.
  if (!name.starts_with(kPrefix) || !digits(at, 8) || name.size() < at + kStamp || name[at + 8] != '-' ||
      !digits(at + 9, 6)) {
    return false;
  }
  stamp = name.substr(at, kStamp);
  attempt = 1;
  const std::size_t end = at + kStamp;
  if (name.size() == end) return true;
  // At most four digits: a second's backups never run to more.
  const std::size_t count = name.size() - end - 1;
  if (name[end] != '-' || count < 1 || count > 4 || !digits(end + 1, count)) return false;
  attempt = std::stoi(name.substr(end + 1));
  // MakeBackupOf starts its added numbers at 2, so a name ending in "-0" or "-1" is not one of its
  // own.
  return attempt >= 2;
}

}  // namespace

// Lists the newest backup first. Every folder found is checked in full, its files read and their
// checksums worked out, so the time taken grows with the number and size of the backups.
std::vector<BackupEntry> ListBackups(FileServices& files, const std::string& directory) {
  const fs::path host = files.HostPath(directory);
  struct Found {
    std::string stamp;
    int attempt;
    BackupEntry entry;
  };
  std::vector<Found> found;
  std::error_code error;
  // An error while reading the directory ends the loop and is thrown after it, so a partial list
  // is never returned as if it were whole.
  for (fs::directory_iterator it(host, error), end; !error && it != end; it.increment(error)) {
    Found f;
    std::error_code kind;
    f.entry.name = it->path().filename().string();
    if (!it->is_directory(kind) || !ParseBackupName(f.entry.name, f.stamp, f.attempt)) continue;
    f.entry.folder = directory + f.entry.name + SeparatorOf(directory);
    const std::string& t = f.stamp;
    // Cuts the stamp up by position: "20240305-140709" becomes "2024-03-05 14:07:09".
    f.entry.time = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(9, 2) + ":" +
                   t.substr(11, 2) + ":" + t.substr(13, 2);
    CheckedBackup checked;
    try {
      checked = CheckBackup(files, f.entry.folder);
    } catch (const FileError& error) {  // one unreadable folder does not hide the others
      checked.problem = "it cannot be read (" + error.reason() + ")";
    }
    f.entry.problem = checked.problem;
    std::string lacks;
    // Looked at only when the backup is otherwise in order. One made with allowMissing can match
    // its manifest and still lack a database file, and this is where that is said.
    for (const char* name : kDatabaseFileNames) {
      if (checked.problem.empty() && !checked.Holds(name)) lacks += (lacks.empty() ? "" : ", ") + std::string(name);
    }
    if (!lacks.empty()) f.entry.problem = "it lacks " + lacks;
    if (checked.Holds(kKeptEditsName)) {
      std::vector<CsvProblem> problems;
      // Counts the lines that can be read as edits; problems in the kept text are dropped, as the
      // number is only for the list.
      f.entry.edits = static_cast<int>(ParseEdits(Text(checked.bytes.at(kKeptEditsName)), problems).size());
    }
    found.push_back(std::move(f));
  }
  if (error) throw FileError("list the backups in", host.string(), host.string(), error.message());
  // Stamps have a fixed width, so comparing them as text puts them in order of time. The added
  // number is compared as a number, which places "-10" before "-9" in this newest-first order.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.stamp != b.stamp ? a.stamp > b.stamp : a.attempt > b.attempt;
  });
  std::vector<BackupEntry> entries;
  for (Found& f : found) entries.push_back(std::move(f.entry));
  return entries;
}

// Accepts a folder's bare name, looked for in the database directory, or a path, which is any text
// with a slash or backslash in it and is used as it stands. The result ends with a separator, as
// CheckBackup needs it.
std::string FindBackup(FileServices& files, const std::string& directory, const std::string& backup) {
  const bool path = backup.find_first_of("/\\") != std::string::npos;
  std::string folder = path ? backup : directory + backup;
  // A path gets the kind of separator it already uses, with "/" preferred when it holds both; a
  // bare name gets the database directory's.
  if (folder.back() != '/' && folder.back() != '\\')
    folder += path ? (backup.find('/') == std::string::npos ? '\\' : '/') : SeparatorOf(directory);
  // One of the four files is enough, so a folder without a manifest is still found here and
  // CheckBackup can say what is wrong with it.
  for (const char* name : {kManifestName, kDatabaseFileNames[0], kDatabaseFileNames[1], kDatabaseFileNames[2]}) {
    if (files.Exists(folder + name)) return folder;
  }
  throw FileError("restore from", files.HostPath(folder.substr(0, folder.size() - 1)),
                  files.HostPath(folder.substr(0, folder.size() - 1)),
                  path ? "no backup folder there" : "the database directory holds no backup folder of that name");
}

}  // namespace k4

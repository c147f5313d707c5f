// The DOS file services the programs are written against, over the host's
// files. Every file operation of the programs goes through this interface, so
// that tests can run on memory and make any one operation fail.
//
// Names are DOS names ("C:\TVR\DATA\NAME2.DAT"); how they reach the host is
// the implementation's business (see MapDosName). Every failure throws
// FileError (operation, DOS name, host path, reason) and changes nothing
// else; no method returns an error code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace k4 {

using FileHandle = int;

// Which file a name stands for, and how long it is: the host's device and
// inode (the services in memory: 0 and a number of the file's own), and the
// size. A file written in place keeps its identity; one put in its place
// under the same name (renamed over it, made anew) has another. A writer
// compares it before writing, to see that no other program has replaced or
// resized a file it read.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The writer that holds a database lock, as it left word of itself: its
// program name, its process id and when it took the lock (local time,
// "YYYY-MM-DD HH:MM:SS"). Empty fields when it left no word.
struct LockHolder {
  std::string program;
  long processId = 0;
  std::string since;
};

// The name of the lock file in a database directory: one that neither the
// database's own programs nor ours use for anything else.
inline constexpr const char* kLockFileName = "KESTRL4.LCK";

class FileServices {
 public:
  virtual ~FileServices() = default;

  // Opens an existing file for record access with the given record length.
  // A missing file is an error (the file is never created). A file the host
  // lets us only read opens all the same; writing to it is then an error.
  virtual FileHandle OpenRecords(const std::string& dosName, int recordLength) = 0;
  // Like OpenRecords, but a missing file is created empty first. Only the
  // files the programs themselves write are opened this way.
  virtual FileHandle OpenOrCreateRecords(const std::string& dosName, int recordLength) = 0;
  // Reads record n (1-based) into out, whose size is the record length.
  // Bytes beyond the end of the file read as 0 (a record wholly beyond the
  // end is all zero bytes).
  virtual void ReadRecord(FileHandle h, int n, std::span<std::uint8_t> out) = 0;
  // Writes record n (1-based); the file grows when n lies beyond its end.
  // The bytes have reached the operating system when the call returns.
  virtual void WriteRecord(FileHandle h, int n, std::span<const std::uint8_t> bytes) = 0;

  // Opens an existing file for sequential byte reading from its start.
  virtual FileHandle OpenBytes(const std::string& dosName) = 0;
  // Reads exactly out.size() bytes at the read position and advances it.
  // A file that ends first is an error ("file ends before byte N", N the
  // 1-based number of the last byte wanted).
  virtual void ReadBytes(FileHandle h, std::span<std::uint8_t> out) = 0;

  // Pushes the file's written records to the disk (fsync).
  virtual void Flush(FileHandle h) = 0;
  virtual void Close(FileHandle h) = 0;

  // Creates an empty file, emptying one that exists.
  virtual void CreateEmpty(const std::string& dosName) = 0;
  // Deletes a file; a missing file is an error.
  virtual void Delete(const std::string& dosName) = 0;
  // DOS rename: the new name must not exist yet.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Renames over an existing file in one atomic step (the host's rename).
  // The file takes on the permissions of the one it replaces, and its owner
  // and group as far as the process may set them.
  virtual void Replace(const std::string& from, const std::string& to) = 0;
  // Makes `to` a second name of `from` (a hard link, replacing any earlier
  // `to`); where the file system has no hard links, a flushed copy instead.
  // Either way the two behave as copies: a later change through one name,
  // in place or by emptying, never shows through the other.
  virtual void KeepCopy(const std::string& from, const std::string& to) = 0;
  // Pushes the directory entries of the directory that holds dosName to disk.
  virtual void FlushDirectory(const std::string& dosName) = 0;

  // Asked before a run changes anything, so that a database the user may
  // not write is refused while it is still whole; both open, create and
  // change nothing. CheckWritable throws FileError ("write") when dosName
  // is an existing file that could not be opened for writing; a missing
  // one passes. CheckCreatable throws FileError ("create") when the
  // directory that holds dosName exists but could not take an entry of
  // that name (a file made, renamed or linked there). Services that cannot
  // tell pass every name.
  virtual void CheckWritable(const std::string& /*dosName*/) {}
  virtual void CheckCreatable(const std::string& /*dosName*/) {}

  // Facts about a file, for the tools that check a database.
  virtual bool Exists(const std::string& dosName) = 0;
  virtual std::int64_t Size(const std::string& dosName) = 0;  // error if missing

  // The identity of a file, following a symbolic link to its target; an
  // error ("stat") if missing.
  virtual FileIdentity Identify(const std::string& dosName) = 0;
  // Bytes free to this process on the volume that holds the directory of
  // dosName (which need not exist itself).
  virtual std::int64_t FreeSpace(const std::string& dosName) = 0;

  // The database lock of a directory (a DOS name ending with "\"), held
  // by one writer at a time. LockDatabase takes it, exclusive, before the
  // writer reads anything, and leaves word of the holder (program: the
  // writer's name, as its messages give it); it is held until
  // UnlockDatabase, the end of these services, or the end of the process,
  // whichever comes first: the system lets go of it when a process dies,
  // so it is never left stale. Held by another: throws DatabaseBusy
  // (status 1), naming the holder, with nothing taken. On the host the lock
  // is an advisory lock on the file kLockFileName of the directory, which
  // is made when missing and stays there; other writers (the database's own
  // DOS program) do not see it. Taking a lock these services hold already
  // does nothing.
  virtual void LockDatabase(const std::string& dosDirectory, const std::string& program) = 0;
  virtual void UnlockDatabase(const std::string& dosDirectory) = 0;
  // For readers, who take no lock: the holder when another writer holds
  // the lock of the directory, else nothing. Takes nothing and makes no file.
  virtual std::optional<LockHolder> LockHolderOf(const std::string& dosDirectory) = 0;

  // The host path a DOS name stands for, as the error reports show it;
  // nothing is opened or checked.
  virtual std::string HostPath(const std::string& dosName) { return dosName; }

  // Lets go of what the services keep open between calls (the host's kept
  // descriptors) for files no handle has open, as at the end of a run, so
  // that a failed close is reported like any failed operation. The
  // services stay usable. Services that keep nothing do nothing.
  virtual void CloseKept() {}
};

// A fault put into the host's own calls, for tests of what a failing disk
// does to the host services: asked before each call named here, with the
// host path it concerns, it gives 0 to let the call run or an errno for the
// call to fail with. The calls: "lstat", "opendir" and "readdir" of the
// name mapping (the path of the entry looked up, or of the directory
// listed), "access" of the write checks and "close" of a kept descriptor.
using HostFault = std::function<int(std::string_view call, const std::string& path)>;

// The host file system. A database file that is a symbolic link is written
// through to its target and the link stays: records are written into the
// target, Replace puts the new file in the target's place (beside it, then
// renamed over it, when the two lie on different volumes) and KeepCopy
// gives the target a second name. Handles may keep the host descriptor open between
// calls (until the file is deleted, renamed or the services end); no written
// bytes are held back in user space across calls. A pass that reads a file
// in order is served from a bounded block of it, kept up to date with every
// write and emptying made through these services; the services assume they
// are the only writer of the files while they are in use.
// getenv looks up the drive variables (KESTRL4_DRIVE_A .. _Z).
// spelling: the database directory as the user gave it on the command line,
// which the programs use in capitals; a DOS name that begins with it, case
// aside, is looked up with the spelling given (leading blanks dropped), so
// that of two directories that differ only in case the one named is opened
// when it exists. Empty: none.
std::unique_ptr<FileServices> MakeHostFileServices(
    std::function<const char*(const char*)> getenv = nullptr, HostFault fault = nullptr,
    const std::string& spelling = "");

// Files kept in memory, keyed by the DOS name without regard to case and to
// the kind of separator. For tests.
class MemoryFileServices;
std::unique_ptr<MemoryFileServices> MakeMemoryFileServices();

// Maps a DOS name onto a host path: "\" and "/" separate directories; "X:..."
// is looked up under $KESTRL4_DRIVE_X (an error naming the variable when it is
// unset); other names are host paths, absolute after a leading separator,
// else relative to the working directory. Each component is matched against
// the existing directory entries without regard to case (an exact match
// first, else the first in byte order); one that matches nothing keeps the
// spelling written. A drive without its variable throws FileError with the
// given operation; a directory that cannot be read (its listing or the
// look-up of an entry failing for any reason but "no such entry") throws
// FileError "read the directory", naming it: its spelling could not be
// told, and taking the name as written might make a second file beside one
// of another case.
std::string MapDosName(const std::string& dosName, const std::string& operation,
                       const std::function<const char*(const char*)>& getenv,
                       const HostFault& fault = nullptr);

// Puts the host file `beside` in the place of `target` in one step, as
// FileServices::Replace does, permissions, owner and group kept alike: for
// the tool's own files and the files it restores, built beside the file
// they replace. Throws FileError ("rename").
void ReplaceHostFile(const std::string& beside, const std::string& target);

// A name typed at the keyboard, in code page 437 as the screen echoed it, in
// the host's encoding of file names (UTF-8): each byte becomes the character
// the screen showed for it, so that a typed name finds what the same letters
// on the command line find, and a message about it reads as it was echoed.
std::string TypedNameForHost(std::string_view typed);

}  // namespace k4

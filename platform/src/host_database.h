// The POSIX pieces of the host services that concern a database as a
// whole: its lock (database_locks.h), the space left on its volume, a file's identity, and
// where a symbolic link leads.
#pragma once

#include <cstdint>
#include <string>

#include "database_locks.h"
#include "platform/files.h"

namespace k4::host {

// Identify and FreeSpace of the services: FileError "stat" on failure.
FileIdentity IdentityOrFail(const std::string& dosName, const std::string& path);
std::int64_t FreeSpaceOrFail(const std::string& dosName, const std::string& directory);

// A new file put in the place of target from another volume: copied beside
// target, flushed, renamed over it, target's directory flushed, then the
// new file's own name removed. 0 or the errno (readFailed: of the source).
int ReplaceByCopy(const std::string& from, const std::string& target, bool& readFailed);

// fsync of a directory (EINVAL, a file system that cannot, passes): 0 or
// the errno, closeFailed when it was the close that failed.
int SyncDirectory(const std::string& dir, bool& closeFailed);

// statvfs: the bytes free to this process on the volume of path, or -errno.
std::int64_t FreeBytes(const std::string& path);
// stat, following links: 0, or the errno.
int IdentityOf(const std::string& path, FileIdentity& out);
// The path a symbolic link leads to, in the end; the path itself when it is
// no link (nor a missing one). error: the errno of a link that leads
// nowhere.
std::string Resolved(const std::string& path, int& error);

}  // namespace k4::host

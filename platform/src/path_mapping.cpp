// DOS names onto host paths. The programs write names the DOS way, in
// capitals, with backslashes and a drive letter; the host has its own case and
// its own root for each drive.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/fatal.h"
#include "platform/files.h"

namespace k4 {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return b[i] == '\0';
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

int Fault(const HostFault& fault, std::string_view call, const std::string& path) {
  return fault ? fault(call, path) : 0;
}

// "Not there", as against a look-up that failed.
bool NotFound(int error) { return error == ENOENT || error == ENOTDIR; }

// 0 when the entry exists, else the errno of the look-up.
int LookUp(const std::string& path, const HostFault& fault) {
  if (const int error = Fault(fault, "lstat", path)) return error;
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

// The entry of dir that the component names: the exact spelling when it
// exists, else the first case-blind match in byte order, else none (found
// false, the spelling kept). A look-up or listing that fails for any other
// reason than a missing entry or directory leaves its errno in `error`.
std::string MatchEntry(const std::string& dir, const std::string& component, const HostFault& fault,
                       bool& found, int& error) {
  found = true;
  error = LookUp(Join(dir, component), fault);
  if (error == 0) return component;
  found = false;
  if (!NotFound(error)) return component;
  error = 0;
  const std::string listed = dir.empty() ? "." : dir;
  DIR* opened = nullptr;
  if ((error = Fault(fault, "opendir", listed)) == 0 && (opened = ::opendir(listed.c_str())) == nullptr) {
    error = errno;
  }
  if (opened == nullptr) {
    if (NotFound(error)) error = 0;  // no such directory: nothing below it exists
    return component;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> d(opened, ::closedir);
  std::string best;
  for (;;) {
    if ((error = Fault(fault, "readdir", listed)) != 0) return component;
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (e == nullptr) {
      error = errno;
      if (error != 0) return component;
      break;
    }
    if (!SameIgnoringCase(component, e->d_name)) continue;
    // std::string compares as unsigned bytes, which is the byte order wanted.
    if (!found || best.compare(e->d_name) > 0) best = e->d_name;
    found = true;
  }
  return found ? best : component;
}

}  // namespace

std::string MapDosName(const std::string& dosName, const std::string& operation,
                       const std::function<const char*(const char*)>& getenv, const HostFault& fault) {
  std::string path;
  std::size_t i = 0;
  const char drive = dosName.empty() ? '\0' : AsciiUpper(dosName[0]);
  if (dosName.size() >= 2 && dosName[1] == ':' && drive >= 'A' && drive <= 'Z') {
    const std::string variable = std::string("KESTRL4_DRIVE_") + drive;
    const char* root = getenv ? getenv(variable.c_str()) : std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') {
      throw FileError(operation, dosName, "$" + variable,
                      std::string("drive ") + drive + ": has no host directory (set " +
                          variable + ")");
    }
    path = root;
    i = 2;
  } else if (!dosName.empty() && IsSeparator(dosName[0])) {
    path = "/";
  }

  // Once a component matches nothing, nothing below it can exist either.
  bool parentExists = true;
  while (i < dosName.size()) {
    while (i < dosName.size() && IsSeparator(dosName[i])) ++i;
    std::size_t end = i;
    while (end < dosName.size() && !IsSeparator(dosName[end])) ++end;
    if (end == i) break;
    const std::string component = dosName.substr(i, end - i);
    const std::string dosDirectory = dosName.substr(0, i);
    i = end;
    if (component == "." || component == ".." || !parentExists) {
      path = Join(path, component);
      continue;
    }
    bool found = false;
    int error = 0;
    const std::string entry = MatchEntry(path, component, fault, found, error);
    if (error != 0) {
      throw FileError("read the directory", dosDirectory.empty() ? "." : dosDirectory, path.empty() ? "." : path,
                      std::strerror(error));
    }
    path = Join(path, entry);
    parentExists = found;
  }
  return path;
}

std::string TypedNameForHost(std::string_view typed) { return Cp437ToUtf8(typed); }

}  // namespace k4

// DOS names onto host paths. The programs write names the DOS way, in
// capitals, with backslashes and a drive letter; the host has its own case and
// its own root for each drive.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ascii.h"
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

bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir that the component names: the exact spelling when it
// exists, else the first case-blind match in byte order, else none.
std::string MatchEntry(const std::string& dir, const std::string& component, bool& found) {
  found = true;
  if (EntryExists(Join(dir, component))) return component;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  std::string best;
  bool any = false;
  if (d) {
    while (const dirent* e = ::readdir(d.get())) {
      if (!SameIgnoringCase(component, e->d_name)) continue;
      // std::string compares as unsigned bytes, which is the byte order wanted.
      if (!any || best.compare(e->d_name) > 0) best = e->d_name;
      any = true;
    }
  }
  found = any;
  return any ? best : component;
}

}  // namespace

std::string MapDosName(const std::string& dosName, const std::string& operation,
                       const std::function<const char*(const char*)>& getenv) {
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
    i = end;
    if (component == "." || component == ".." || !parentExists) {
      path = Join(path, component);
      continue;
    }
    bool found = false;
    path = Join(path, MatchEntry(path, component, found));
    parentExists = found;
  }
  return path;
}

}  // namespace k4

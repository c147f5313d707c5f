// DOS names onto Windows paths. A drive letter is the real drive, unless
// KESTRL4_DRIVE_<L> gives it a directory of its own; the file system
// matches names without regard to case, and each existing component is
// spelt as the directory has it, so that one file has one host path.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ascii.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "win_text.h"

namespace k4 {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

int Fault(const HostFault& fault, std::string_view call, const std::string& path) {
  return fault ? fault(call, path) : 0;
}

// "Not there", as against a look-up that failed.
bool NotFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || error == ERROR_DIRECTORY;
}

// The length of the root of a full path: "C:\" or "\\SERVER\SHARE\".
std::size_t RootLength(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':') return 3;
  if (path.rfind("\\\\", 0) == 0) {
    std::size_t at = path.find('\\', 2);
    if (at == std::string::npos) return path.size();
    at = path.find('\\', at + 1);
    return at == std::string::npos ? path.size() : at + 1;
  }
  return 0;
}

// The DOS name's directory that holds its last `left` components, spelt
// as written, with its closing separator: what a report names.
std::string DosDirectory(const std::string& dosName, int left) {
  std::size_t end = dosName.size();
  while (end > 0 && IsSeparator(dosName[end - 1])) --end;
  for (; left > 0 && end > 0; --left) {
    while (end > 0 && !IsSeparator(dosName[end - 1])) --end;
    if (left > 1) {
      while (end > 0 && IsSeparator(dosName[end - 1])) --end;
    }
  }
  return end == 0 ? "." : dosName.substr(0, end);
}

int ComponentsFrom(const std::string& path, std::size_t at) {
  int n = 0;
  for (std::size_t i = at; i < path.size(); ++i) {
    if ((i == at || path[i - 1] == '\\') && path[i] != '\\') ++n;
  }
  return n;
}

std::string FullPath(const std::string& path, const std::string& dosName, const std::string& operation) {
  const std::wstring wide = win::Wide(path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) throw FileError(operation, dosName, path, win::Reason(GetLastError()));
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return win::Utf8(full);
}

}  // namespace

std::string MapDosName(const std::string& dosName, const std::string& operation,
                       const std::function<const char*(const char*)>& getenv, const HostFault& fault) {
  std::string path = dosName;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const char drive = dosName.empty() ? '\0' : AsciiUpper(dosName[0]);
  if (dosName.size() >= 2 && dosName[1] == ':' && drive >= 'A' && drive <= 'Z') {
    const std::string variable = std::string("KESTRL4_DRIVE_") + drive;
    const char* root = getenv ? getenv(variable.c_str()) : std::getenv(variable.c_str());
    if (root != nullptr && *root != '\0') {
      std::string rest = path.substr(2);
      while (!rest.empty() && rest.front() == '\\') rest.erase(0, 1);
      path = root;
      if (!path.empty() && !IsSeparator(path.back())) path += '\\';
      path += rest;
    }
  }
  if (path.empty()) path = ".";
  path = FullPath(path, dosName, operation);

  // Each component after the root as the directory spells it; once one
  // matches nothing, nothing below it exists either.
  std::size_t at = RootLength(path);
  while (at < path.size()) {
    std::size_t end = path.find('\\', at);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(at, end - at);
    const std::string sofar = path.substr(0, end);
    if (component.empty() || component.find_first_of("*?") != std::string::npos) break;
    // The search is both the look-up of the entry and a listing of its
    // directory, and a fault of either fails it.
    const std::string listed = path.substr(0, at > RootLength(path) ? at - 1 : at);
    DWORD error = static_cast<DWORD>(Fault(fault, "lstat", sofar));
    if (error == 0) error = static_cast<DWORD>(Fault(fault, "readdir", listed));
    WIN32_FIND_DATAW found{};
    HANDLE find = INVALID_HANDLE_VALUE;
    if (error == 0) {
      find = FindFirstFileW(win::LongPath(sofar).c_str(), &found);
      if (find == INVALID_HANDLE_VALUE) error = GetLastError();
    }
    if (find == INVALID_HANDLE_VALUE) {
      if (NotFound(error)) break;
      throw FileError("read the directory", DosDirectory(dosName, ComponentsFrom(path, at)), listed,
                      error < 1000 ? std::string(std::strerror(static_cast<int>(error))) : win::Reason(error));
    }
    FindClose(find);
    const std::string spelt = win::Utf8(found.cFileName);
    if (!spelt.empty()) path.replace(at, component.size(), spelt);
    at += spelt.empty() ? component.size() + 1 : spelt.size() + 1;
  }
  return path;
}

}  // namespace k4

// Scratch directories and files on the host for the tests of the host file
// services.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

namespace k4::hosttest {

// A new directory under the system's temporary one, removed with all it
// holds when the test ends.
class TempDir {
 public:
  // A name no other run has: made only when it was not there.
  explicit TempDir(const std::string& prefix = "k4test-") {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
      const auto dir = std::filesystem::temp_directory_path() / (prefix + suffix);
      std::error_code error;
      if (std::filesystem::create_directory(dir, error)) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, error);
        path_ = dir.string();
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The host's own words for a file that is not there, as its services
// report it: the C library's on POSIX, the system's message on Windows
// (without its closing full stop).
inline std::string MissingFileReason() {
#ifdef _WIN32
  char text[512];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 ERROR_FILE_NOT_FOUND, 0, text, sizeof text, nullptr);
  std::string reason(text, n);
  while (!reason.empty() && std::strchr(" .\r\n", reason.back()) != nullptr) reason.pop_back();
  return reason;
#else
  return std::strerror(ENOENT);
#endif
}

// A file with `content`, its directories made first.
inline void Touch(const std::string& path, const std::string& content = "") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The names in a directory.
inline std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace k4::hosttest

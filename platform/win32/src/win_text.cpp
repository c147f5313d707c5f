// UTF-8 and UTF-16, long paths and the system's messages.
#include "win_text.h"

#include <string>

namespace k4::win {

std::wstring Wide(const std::string& utf8) {
  // The Win32 call reports failure for a length of zero, so an empty string is answered here and
  // does not reach the fallback below.
  if (utf8.empty()) return {};
  // This first call has no buffer and only counts the UTF-16 units. The length is given
  // explicitly, so no terminating null is counted or written.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) {
    // Not UTF-8: each byte is taken as the character of that number.
    return std::wstring(utf8.begin(), utf8.end());
  }
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const wchar_t* wide, std::size_t length) {
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string Utf8(const std::wstring& wide) { return Utf8(wide.data(), wide.size()); }

std::wstring LongPath(const std::string& path) {
  std::wstring wide = Wide(path);
  // A path that already has the prefix comes back as it is, so a second call cannot prefix it
  // twice.
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  // The prefixed form is taken as it stands: made whole first (the working
  // directory, "." and "..", either separator).
  if (const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr); n > 0) {
    // The sizing call counts the terminating null and the filling call does not: "C:\A" gives 5,
    // then 4, and the resize drops the null.
    std::wstring full(n, L'\0');
    full.resize(GetFullPathNameW(wide.c_str(), n, full.data(), nullptr));
    if (!full.empty()) wide = full;
  }
  if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
  // The two leading backslashes give way to the prefix: "\\SERVER\SHARE\F" becomes
  // "\\?\UNC\SERVER\SHARE\F".
  if (wide.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

std::string Reason(DWORD error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast and the
  // LocalFree below. Inserts are ignored because no arguments are passed for them.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n > 0 ? Utf8(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a full stop and a line break; "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "Windows error " + std::to_string(error);
  return message;
}

}  // namespace k4::win

// Text between the programs and Win32: the programs' strings are UTF-8,
// Win32's are UTF-16; paths get the prefix that lifts the 260-character
// limit; a Win32 error code becomes the system's own message.
#pragma once

#include <windows.h>

#include <string>

namespace k4::win {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide, std::size_t length);
// A path made whole ("C:\DIR\FILE" or "\\SERVER\SHARE\FILE", from the
// working directory and with either separator) in the form that takes
// paths of any length ("\\?\C:\..." and "\\?\UNC\SERVER\...").
std::wstring LongPath(const std::string& path);
// The system's message for a Win32 error, without its closing full stop.
std::string Reason(DWORD error);

}  // namespace k4::win

// A name typed at the keyboard, as the host's services take file names:
// UTF-8 on every host (the Windows services turn it into UTF-16).
#include "platform/cp437.h"
#include "platform/files.h"

namespace k4 {

std::string TypedNameForHost(std::string_view typed) { return Cp437ToUtf8(typed); }

}  // namespace k4

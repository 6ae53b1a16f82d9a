#include "core/os_name.h"

namespace orvane::os {

// The POSIX part of the build is the Linux (X11) desktop build.
std::string_view name() { return "linux"; }

std::string_view desktopName() { return "Linux"; }

}  // namespace orvane::os

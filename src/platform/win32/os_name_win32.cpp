/*
 * Platform name as literals, lowercase from name(), capitalised from desktopName().
 */
#include "core/os_name.h"

namespace orvane::os {

std::string_view name() { return "windows"; }

std::string_view desktopName() { return "Windows"; }

}  // namespace orvane::os

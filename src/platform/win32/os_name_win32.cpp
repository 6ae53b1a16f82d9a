#include "core/os_name.h"

namespace orvane::os {

std::string_view name() { return "windows"; }

}  // namespace orvane::os

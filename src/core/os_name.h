#pragma once
// The operating system this build is for, as the API names it to the page.
// Each platform folder defines it, so the answer is fixed when the build
// picks its folder.
#include <string_view>

namespace orvane::os {

std::string_view name();  // "windows" or "linux"

// How the agent's messages name the desktop it works on: "Windows" or "Linux".
std::string_view desktopName();

}  // namespace orvane::os

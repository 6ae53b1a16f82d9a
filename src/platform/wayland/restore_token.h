#pragma once
// The RemoteDesktop portal's restore token, kept beside the workspace so that
// later runs ask the user nothing. Replaced crash-safely; a file that does not
// hold a plausible token counts as none (the portal then asks again).
#include <string>

#include "core/fsx/fsx.h"
#include "core/result.h"

namespace orvane::wayland {

inline constexpr size_t maxRestoreTokenBytes = 256;

// "wayland-restore-token" in the workspace's folder.
fsx::Path restoreTokenFile(const fsx::Path& folder);

// The kept token; empty when none is kept, the file cannot be read, or it
// holds anything but 1 to 256 printable ASCII characters (a line break at
// the end is allowed).
std::string loadRestoreToken(fsx::FileSystem& fs, const fsx::Path& file);

// Keeps `token`, or removes the kept one when `token` is empty (a refused or
// ended session: the next run asks again). A token that could not be loaded
// back is not kept.
Status keepRestoreToken(fsx::FileSystem& fs, const fsx::Path& file, const std::string& token);

}  // namespace orvane::wayland

#pragma once
// What the agent needs from a Linux desktop session besides the X server:
// where it is installed, the single-instance lock, the XDG autostart entry,
// and starting programs (the browser, the agent itself) without a shell.
#include <string>
#include <string_view>
#include <vector>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "platform/x11/xhandle.h"

namespace orvane::x11 {

// $XDG_DATA_HOME/orvane/orvane ($HOME/.local/share when unset); the workspace
// and the profiles sit beside it.
fsx::Path installedPath();

// $XDG_CONFIG_HOME/autostart/orvane.desktop ($HOME/.config when unset).
fsx::Path autostartEntryPath();
// The entry that starts `exe` with --agent at log-in.
std::string autostartEntry(const fsx::Path& exe);
// One argument of an Exec line, quoted and escaped as desktop entries need it.
std::string execArgument(std::string_view arg);
// On when the entry exists and is not hidden.
bool autostartEnabled();
// Writes (crash-safely) or removes the entry; removing a missing one succeeds.
Status setAutostart(bool on, const fsx::Path& exe);

// The lock file: $XDG_RUNTIME_DIR/orvane-agent.lock, or
// /tmp/orvane-<uid>/agent.lock without a runtime folder.
fsx::Path instanceLockPath();
// Takes the lock. `taken` is set when another process holds it; any other
// failure lets the caller go on without a lock. The lock lasts as long as the
// returned descriptor.
UniqueFd lockSingleInstance(bool& taken);

// Starts a program found on PATH (or by its path) with `args`, in a session
// of its own, with no descriptors of ours but /dev/null as its standard
// streams; it is not waited for.
Status spawnDetached(const std::string& program, const std::vector<std::string>& args);
// Runs a program found on PATH and waits until it ends; an error when it
// could not be started.
Status runAndWait(const std::string& program, const std::vector<std::string>& args);
// Opens the URL in the user's browser through xdg-open; failures are ignored.
void openUrl(const std::string& url);

// A Wayland session (XDG_SESSION_TYPE is "wayland", or WAYLAND_DISPLAY names
// a compositor): the agent then talks to XWayland, and sees and drives only
// the programs that run on X11.
bool waylandSession();

// The running executable's path.
Result<fsx::Path> runningExecutable();

}  // namespace orvane::x11

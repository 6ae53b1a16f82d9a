#pragma once
// Where the agent lives on a Linux desktop, by the freedesktop (XDG)
// conventions: the installed path, the autostart entry, the single-instance
// lock in the runtime folder, and the user's browser through xdg-open. No X
// calls: the installer uses these as much as the agent.
#include <string>
#include <string_view>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "platform/posix/unique_fd.h"
#include "platform/session.h"

namespace orvane::xdg {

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
posix::UniqueFd lockSingleInstance(bool& taken);

// Opens the URL in the user's browser through xdg-open; failures are ignored.
void openUrl(const std::string& url);

// A Wayland session (XDG_SESSION_TYPE is "wayland", or WAYLAND_DISPLAY names
// a compositor): the agent then talks to XWayland, and sees and drives only
// the programs that run on X11.
bool waylandSession();

// WAYLAND_DISPLAY names a compositor to connect to: the agent then plays
// through it (platform/wayland) rather than through XWayland alone.
bool waylandCompositor();

// The agent's process role on a Linux desktop, whatever draws it (X11 or a
// Wayland compositor): no display server is needed to start.
class Session final : public platform::Session {
public:
    Session() = default;
    // A session whose runs play through the Wayland compositor: every window
    // gets their input (no "X programs only" warning), and `limits` says
    // what such a session cannot do.
    explicit Session(platform::SessionLimits limits) : throughCompositor_(true), limits_(std::move(limits)) {}

    void setDpiAwareness() override {}  // X root and layout coordinates are the pixels already
    bool acquireSingleInstance() override;
    fsx::Path appPath() override { return installedPath(); }
    bool autoStartEnabled() override { return autostartEnabled(); }
    Status setAutoStart(bool on) override { return setAutostart(on, installedPath()); }
    std::string sessionWarning() override { return waylandSession() && !throughCompositor_ ? "wayland" : ""; }
    platform::SessionLimits limits() override { return limits_; }

private:
    posix::UniqueFd instanceLock_;
    bool throughCompositor_ = false;
    platform::SessionLimits limits_;
};

}  // namespace orvane::xdg

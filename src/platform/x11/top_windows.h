#pragma once
// The desktop's top-level windows on a connection of their own (a run looks
// for its windows from the playback thread, the pre-run check from an HTTP
// worker; neither may use the UI thread's connection). Calls are serialised
// by a lock nothing else takes.
//
// A window manager's _NET_CLIENT_LIST_STACKING (or _NET_CLIENT_LIST) names
// the programs' windows; without one, the root's mapped children (or, for a
// frame without a class, its first child that has one) are taken. Windows
// that bypass the window manager (menus, tooltips, the agent's own overlay)
// and the agent's own are never listed.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/timeline/window.h"
#include "platform/x11/xhandle.h"

namespace orvane::x11 {

class WindowLister {
public:
    static Result<std::unique_ptr<WindowLister>> open(const std::string& displayName);

    // Front to back.
    std::vector<timeline::WindowInfo> list();
    // The front-most window that is the target's (timeline::WindowMatches),
    // asking the server only about windows whose program and class fit:
    // each question is a round trip.
    std::optional<timeline::WindowInfo> find(const timeline::WindowTarget& target);
    std::optional<timeline::WindowInfo> at(int32_t x, int32_t y);
    std::optional<timeline::WindowInfo> window(uint64_t handle);
    // Restores and activates the window: through the window manager's
    // _NET_ACTIVE_WINDOW where one runs, else by raising it and giving it
    // the keyboard.
    Status bringToFront(uint64_t handle);

private:
    explicit WindowLister(UniqueDisplay d);
    // What never changes for a window: its program file and class.
    struct Identity {
        std::string exe, cls;
        std::optional<unsigned long> pid;
    };
    std::vector<::Window> topLevels();
    ::Window clientOf(::Window frame);
    const Identity& identity(::Window w);
    std::string titleOf(::Window w);
    std::optional<timeline::WindowInfo> describe(::Window w);
    bool windowManagerRuns();

    std::mutex m_;
    UniqueDisplay d_;
    // Kept for the windows of the last listing only, so that a closed
    // window's entry never outlives it for long.
    std::map<::Window, Identity> identities_;
    std::map<::Window, ::Window> clients_;
    Identity unnamed_;  // the last one asked about that had no class  // root child -> its program's window (no window manager)
    struct Atoms {
        Atom clientList, clientStacking, activeWindow, netName, utf8, pid, wmState, netState, hidden,
            supportingCheck;
    } atoms_{};
};

}  // namespace orvane::x11

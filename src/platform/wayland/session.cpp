#include "platform/wayland/session.h"

#include "platform/wayland/no_display.h"
#include "platform/wayland/screen.h"
#include "platform/xdg/session.h"

namespace orvane::wayland {

bool WaylandSession::acquireSingleInstance() {
    bool taken = false;
    posix::UniqueFd lock = xdg::lockSingleInstance(taken);
    if (taken) return false;
    lock_ = std::move(lock);
    return true;
}

fsx::Path WaylandSession::appPath() { return xdg::installedPath(); }
bool WaylandSession::autoStartEnabled() { return xdg::autostartEnabled(); }
Status WaylandSession::setAutoStart(bool on) { return xdg::setAutostart(on, xdg::installedPath()); }

platform::SessionLimits WaylandSession::limits() {
    return {.recording = std::string(noRecordingText),
            .colours = std::string(noColoursMessage),
            .pictures = std::string(noPicturesText),
            .windows = std::string(noWindowTargetsText)};
}

}  // namespace orvane::wayland

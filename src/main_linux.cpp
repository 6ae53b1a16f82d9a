// The one executable on Linux desktops, with the roles of the Windows one:
// installer and launcher (no argument, or any other argument), agent
// ("--agent"), a shortcut that opens the page ("--open"), or a command for the
// running agent ("--stop", "--play") that a desktop's key settings can bind.
#include <cstdio>
#include <memory>
#include <string>

#include "app/run_agent.h"
#include "installer/installer.h"
#include "installer/remote.h"
#include "platform/x11/x11_desktop.h"
#include "platform/xdg/session.h"
#ifdef ORVANE_WAYLAND_ROLES
#include "platform/wayland/injector.h"
#include "platform/wayland/no_display.h"
#ifdef ORVANE_WAYLAND_PORTAL
#include "platform/wayland/portal_hotkeys.h"
#endif
#include "platform/wayland/restore_token.h"
#include "platform/wayland/screen.h"
#include "platform/wayland/session.h"
#endif

namespace {

#ifdef ORVANE_WAYLAND_ROLES
// On a Wayland session each run's input goes through the compositor, and
// XWayland, where it runs, shows the overlay and takes the global keys (for
// the X programs' windows). Without it the agent still serves the page and
// plays.
// The desktop's own shortcuts where its GlobalShortcuts portal works (KDE,
// GNOME from 48), over the keys `beneath` would give; else those alone.
std::unique_ptr<orvane::platform::Hotkeys> desktopShortcuts(orvane::platform::Hotkeys& beneath,
                                                            orvane::platform::Mailbox& mailbox) {
#ifdef ORVANE_WAYLAND_PORTAL
    return orvane::wayland::PortalHotkeys::open(beneath, mailbox);
#else
    (void)beneath, (void)mailbox;
    return nullptr;
#endif
}

int runOnWayland() {
    namespace wl = orvane::wayland;
    orvane::xdg::Session session(wl::waylandLimits());
    // Before the desktop's shortcuts: a second agent asks the desktop for nothing.
    if (!session.acquireSingleInstance()) return 0;
    wl::WaylandInjector injector(wl::restoreTokenFile(orvane::fsx::FolderOf(orvane::xdg::installedPath())));
    if (auto x11 = orvane::x11::X11Desktop::open()) {
        const orvane::platform::Desktop roles = (*x11)->roles();
        wl::WaylandScreen screen(&roles.screen);
        auto shortcuts = desktopShortcuts(roles.ui.hotkeys, roles.mailbox);
        orvane::platform::UiRoles ui = roles.ui;
        return orvane::app::runAgent(
            {session, roles.mailbox, screen, injector, {ui.loop, shortcuts ? *shortcuts : ui.hotkeys, ui.hooks, ui.windows}});
    }
    wl::NoDisplay ui;
    if (!ui.ready()) return 1;
    wl::WaylandScreen screen(nullptr);
    auto shortcuts = desktopShortcuts(ui, ui);
    return orvane::app::runAgent({session, ui, screen, injector, {ui, shortcuts ? *shortcuts : ui, ui, ui}});
}
#endif

int runAgentHere() {
#ifdef ORVANE_WAYLAND_ROLES
    if (orvane::xdg::waylandCompositor()) return runOnWayland();
#endif
    auto desktop = orvane::x11::X11Desktop::open();
    if (!desktop) {
        std::fprintf(stderr, "orvane: %s\n", desktop.error().message().c_str());
        return 1;
    }
    return orvane::app::runAgent((*desktop)->roles());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "--open") {
        orvane::installer::openPage();  // a failure to start the browser is not reported
        return 0;
    }
    if (auto command = orvane::installer::remoteCommandOf(role)) {
        if (auto err = orvane::installer::sendRemoteCommand(*command)) {
            std::fprintf(stderr, "orvane: %s\n", err->message().c_str());
            return 1;
        }
        return 0;
    }
    // The agent keeps this thread as its UI thread for its whole life.
    if (role == "--agent") return runAgentHere();
    if (auto err = orvane::installer::install())
        orvane::installer::messageBox("Orvane 설치 오류", err->message());
    return 0;
}

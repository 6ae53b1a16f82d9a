// The one executable on Linux desktops, with the roles of the Windows one:
// installer and launcher (no argument, or any other argument), agent
// ("--agent"), a shortcut that opens the page ("--open"), or a command for the
// running agent ("--stop", "--play") that a desktop's key settings can bind.
#include <cstdio>
#include <string>

#include "app/run_agent.h"
#include "installer/installer.h"
#include "installer/remote.h"
#include "platform/x11/x11_desktop.h"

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
    if (role == "--agent") {
        // The agent keeps this thread as its UI thread for its whole life.
        auto desktop = orvane::x11::X11Desktop::open();
        if (!desktop) {
            std::fprintf(stderr, "orvane: %s\n", desktop.error().message().c_str());
            return 1;
        }
        return orvane::app::runAgent((*desktop)->roles());
    }
    if (auto err = orvane::installer::install())
        orvane::installer::messageBox("Orvane 설치 오류", err->message());
    return 0;
}

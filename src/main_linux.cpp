// The one executable on Linux desktops, with the roles of the Windows one:
// installer and launcher (no argument, or any other argument), agent
// ("--agent"), or a shortcut that opens the page ("--open").
#include <cstdio>
#include <string>

#include "app/run_agent.h"
#include "installer/installer.h"
#include "platform/x11/x11_desktop.h"

int main(int argc, char** argv) {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "--open") {
        orvane::installer::openPage();  // a failure to start the browser is not reported
        return 0;
    }
    if (role == "--agent") {
        // The agent keeps this thread as its UI thread for its whole life.
        auto desktop = orvane::x11::X11Desktop::open();
        if (!desktop) {
            std::fprintf(stderr, "orvane: %s\n", desktop.error().message().c_str());
            return 1;
        }
        return orvane::app::runAgent(**desktop);
    }
    if (auto err = orvane::installer::install())
        orvane::installer::messageBox("Orvane 설치 오류", err->message());
    return 0;
}

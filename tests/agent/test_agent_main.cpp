// The real agent (its HTTP API, state, recording, playback and overlay logic)
// on the fake desktop, so that clients can exercise the API from outside
// exactly as the page and the installer do.
//
//   orvane-test-agent [--data DIR] [--port N] [--session-warning CODE]
//                     [--elevated LEFT,TOP,WIDTH,HEIGHT]
//
// DIR holds workspace.json and the profiles folder (default: a fresh folder
// under the system's temporary folder). The last two make the check before a
// run (GET /api/preflight) report a session (e.g. "wayland") and points over
// a window of a higher-integrity process inside the given rectangle.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "app/run_agent.h"
#include "platform/fake/fake_desktop.h"

int main(int argc, char** argv) {
    std::filesystem::path data;
    orvane::app::AgentOptions options;
    std::string sessionWarning;
    std::optional<orvane::platform::ScreenRect> elevated;
    for (int i = 1; i < argc; i += 2) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        orvane::platform::ScreenRect r;
        if (flag == "--data" && hasValue) data = argv[i + 1];
        else if (flag == "--port" && hasValue) options.port = std::atoi(argv[i + 1]);
        else if (flag == "--session-warning" && hasValue) sessionWarning = argv[i + 1];
        else if (flag == "--elevated" && hasValue &&
                 std::sscanf(argv[i + 1], "%d,%d,%d,%d", &r.left, &r.top, &r.width, &r.height) == 4)
            elevated = r;
        else {
            std::fprintf(stderr,
                         "usage: %s [--data DIR] [--port N] [--session-warning CODE] "
                         "[--elevated LEFT,TOP,WIDTH,HEIGHT]\n",
                         argv[0]);
            return 2;
        }
    }
    if (data.empty()) {
        std::random_device rd;
        data = std::filesystem::temp_directory_path() / ("orvane-test-agent-" + std::to_string(rd()));
    }
    std::filesystem::create_directories(data);
    orvane::platform::fake::FakeDesktop desktop(data);
    desktop.setSessionWarning(sessionWarning);
    desktop.setElevatedArea(elevated);
    return orvane::app::runAgent(desktop, options);
}

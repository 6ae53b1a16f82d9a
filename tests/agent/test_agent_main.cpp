// The real agent (its HTTP API, state, recording, playback and overlay logic)
// on the fake desktop, so that clients can exercise the API from outside
// exactly as the page and the installer do.
//
//   orvane-test-agent [--data DIR] [--port N] [--session-warning CODE]
//                     [--elevated LEFT,TOP,WIDTH,HEIGHT] [--fail-injection CALLS,TEXT]
//                     [--screen LEFT,TOP,WIDTH,HEIGHT] [--frames noise]
//
// DIR holds workspace.json and the profiles folder (default: a fresh folder
// under the system's temporary folder). --session-warning and --elevated make
// the check before a run (GET /api/preflight) report a session (e.g.
// "wayland") and points over a window of a higher-integrity process inside the
// given rectangle; --fail-injection makes a run fail with TEXT after CALLS
// injections. --screen sets the desktop's screen (default 0,0,1280,800).
// --frames noise: the screen shows noise to every grab, so that picture
// waits see something (without it, the screen cannot be read).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "app/run_agent.h"
#include "platform/fake/fake_desktop.h"

namespace {

// "CALLS,TEXT": after CALLS successful injections the next one fails with TEXT
// (which may hold commas), so a run ends as failed with a known message.
bool parseFailure(const std::string& value, int& calls, std::string& text) {
    const auto comma = value.find(',');
    if (comma == std::string::npos || comma == 0) return false;
    const std::string count = value.substr(0, comma);
    if (count.find_first_not_of("0123456789") != std::string::npos) return false;
    calls = std::atoi(count.c_str());
    text = value.substr(comma + 1);
    return true;
}

// A screen of noise, the same at every grab: each pixel's colour a hash of
// its place, so that any piece of it is found only where it was cut.
orvane::Result<orvane::vision::Image> noise(orvane::platform::ScreenRect r, std::chrono::nanoseconds) {
    orvane::vision::Image im(r.width, r.height);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            uint32_t h = static_cast<uint32_t>(r.left + x) * 73856093u ^ static_cast<uint32_t>(r.top + y) * 19349663u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            uint8_t* p = im.row(y) + x * 4;
            p[0] = h & 0xFF, p[1] = (h >> 8) & 0xFF, p[2] = (h >> 16) & 0xFF, p[3] = 255;
        }
    return im;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path data;
    orvane::app::AgentOptions options;
    std::string sessionWarning;
    std::optional<orvane::platform::ScreenRect> elevated;
    std::optional<orvane::platform::ScreenRect> screen;
    bool frames = false;
    int failCalls = -1;
    std::string failText;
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
        else if (flag == "--screen" && hasValue &&
                 std::sscanf(argv[i + 1], "%d,%d,%d,%d", &r.left, &r.top, &r.width, &r.height) == 4)
            screen = r;
        else if (flag == "--frames" && hasValue && std::string(argv[i + 1]) == "noise")
            frames = true;
        else if (flag == "--fail-injection" && hasValue && parseFailure(argv[i + 1], failCalls, failText)) {
        } else {
            std::fprintf(stderr,
                         "usage: %s [--data DIR] [--port N] [--session-warning CODE] "
                         "[--elevated LEFT,TOP,WIDTH,HEIGHT] [--fail-injection CALLS,TEXT] "
                         "[--screen LEFT,TOP,WIDTH,HEIGHT] [--frames noise]\n",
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
    desktop.session.setSessionWarning(sessionWarning);
    desktop.screen.setElevatedArea(elevated);
    if (failCalls >= 0) desktop.injector.failInjectionAfter(failCalls, failText);
    if (screen) desktop.screen.setScreen(*screen);
    if (frames) desktop.screen.scriptFrames(noise);
    return orvane::app::runAgent(desktop.roles(), options);
}

// The agent's UI loop on the real Windows backend, for the hook watchdog's
// test under Wine (tests/wine/run): it records, lets the test take the hooks
// away behind the agent's back (as Windows does with a hook it judged too
// slow), and reports what reached the hooks and the raw-input watch.
//
//   watchdog_check.exe <data folder>
// Commands on standard input, one answer line each:
//   record  -> "ok" or the error        kill  -> "killed" (both hooks removed)
//   stats   -> "hooks=N rawKeyboard=N rawMouse=N restored=N steps=N mode=M error=E"
//   quit    -> ends the program
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "agent/recorder.h"
#include "agent/state.h"
#include "agent/uiloop.h"
#include "platform/win32/win32_desktop.h"

namespace orvane {
namespace {

// Rides on a message the loop passes through; the agent never sends this value.
constexpr uint64_t killHooks = 0x6b696c6c;

std::mutex outMutex;
void say(const std::string& line) {
    std::lock_guard lock(outMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Counts what arrives, then hands it to the agent's own sink.
class Counting : public platform::InputSink {
public:
    explicit Counting(platform::InputSink& next) : next_(next) {}
    void onKeyboard(uint32_t wm, const platform::KeyboardRecord& rec) noexcept override {
        ++hooks;
        next_.onKeyboard(wm, rec);
    }
    void onMouse(uint32_t wm, const platform::MouseRecord& rec) noexcept override {
        ++hooks;
        next_.onMouse(wm, rec);
    }
    void onRawInput(bool keyboard) noexcept override {
        ++(keyboard ? rawKeyboard : rawMouse);
        next_.onRawInput(keyboard);
    }
    std::atomic<int> hooks{0}, rawKeyboard{0}, rawMouse{0};

private:
    platform::InputSink& next_;
};

std::string stats(agent::Agent& agent, const Counting& counting) {
    const agent::StatusView s = agent.status();
    return "hooks=" + std::to_string(counting.hooks) +
           " rawKeyboard=" + std::to_string(counting.rawKeyboard) +
           " rawMouse=" + std::to_string(counting.rawMouse) +
           " restored=" + std::to_string(agent.hooksRestored.load()) +
           " steps=" + std::to_string(s.count) +
           " mode=" + std::string(agent::modeText(s.mode)) +
           " error=" + (s.lastError.empty() ? "-" : "set");
}

void commands(agent::Agent& agent, const Counting& counting) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "record") {
            auto err = agent::startRecord(agent);
            say(err ? err->message() : "ok");
        } else if (line == "kill") {
            agent.post(platform::msgReleaseHotkey, killHooks);
        } else if (line == "stats") {
            say(stats(agent, counting));
        } else if (line == "quit") {
            break;
        }
    }
    agent.stopAll();
    agent.post(platform::msgShutdown);
}

}  // namespace
}  // namespace orvane

int wmain(int argc, wchar_t** argv) {
    using namespace orvane;
    if (argc < 2) return 2;
    // The workspace goes to the given folder, not to an installed agent's.
    SetEnvironmentVariableW(L"LOCALAPPDATA", argv[1]);
    win32::Win32Desktop desktop;
    agent::Agent agent(desktop.roles());
    desktop.session.setDpiAwareness();
    desktop.loop.bindUiThread();
    agent::UiLoop loop(agent, desktop.roles().ui, nullptr);
    Counting counting(loop.input());
    desktop.hooks.setInputSink(&counting);
    std::thread reader([&] { commands(agent, counting); });
    desktop.loop.run([&](uint32_t msg, uint64_t wParam) {
        if (msg == platform::msgReleaseHotkey && wParam == killHooks) {
            desktop.hooks.removeMouseHook();
            desktop.hooks.removeKeyboardHook();
            say("killed");
            return true;
        }
        return loop.handle(msg, wParam);
    });
    reader.join();
    return 0;
}

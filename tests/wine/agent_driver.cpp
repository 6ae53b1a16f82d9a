// Runs the portable agent on the real Windows desktop, driven by commands on
// standard input instead of HTTP, one per line, each answered by one line
// ("ok", "err <text>" or a value), for the Wine tests of the backend:
//   record | stop | play <repeat> <speed> <countdown> | overlay | status |
//   events (answers the workspace encoding on one line) | load <workspace json> |
//   autostart <0|1> | quit
// Exits at once with status 3 when another agent holds the instance lock.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "agent/overlay.h"
#include "agent/player.h"
#include "agent/recorder.h"
#include "agent/state.h"
#include "agent/uiloop.h"
#include "core/storage/workspace.h"
#include "platform/win32/win32_desktop.h"

namespace {

using namespace orvane;

void answer(const std::string& line) {
    std::cout << line << std::endl;  // flushed: the test reads line by line
}

void answerStatus(const Status& s) { answer(s ? "err " + s->message() : "ok"); }

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

void status(agent::Agent& a) {
    std::lock_guard lock(a.stateMutex);
    answer(std::string(agent::modeText(a.state.mode)) + " " + std::to_string(a.state.events.size()) +
           " " + (a.state.autoStart ? "1" : "0") + " " + a.state.lastError);
}

void events(agent::Agent& a) {
    timeline::Events copy;
    {
        std::lock_guard lock(a.stateMutex);
        copy = a.state.events;
    }
    auto text = storage::Encode(copy);
    answer(text ? oneLine(*text) : "err " + text.error().message());
}

void load(agent::Agent& a, const std::string& json) {
    auto list = storage::Decode(json);
    if (!list) return answer("err " + list.error().message());
    std::lock_guard lock(a.stateMutex);
    if (a.state.mode != agent::Mode::Idle) return answer("err busy");
    a.state.events = std::move(*list);
    answer("ok");
}

bool command(agent::Agent& a, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "record") answerStatus(agent::startRecord(a));
    else if (verb == "stop") a.stopAll(), answer("ok");
    else if (verb == "overlay") answerStatus(agent::startOverlay(a));
    else if (verb == "status") status(a);
    else if (verb == "events") events(a);
    else if (verb == "load") load(a, line.substr(5));
    else if (verb == "play") {
        int64_t repeat = 1, countdown = 0;
        double speed = 1;
        in >> repeat >> speed >> countdown;
        answerStatus(agent::play(a, repeat, speed, countdown));
    } else if (verb == "autostart") {
        int on = 0;
        in >> on;
        auto err = a.desktop().setAutoStart(on != 0);
        if (!err) {
            std::lock_guard lock(a.stateMutex);
            a.state.autoStart = on != 0;
        }
        answerStatus(err);
    } else if (verb == "quit") {
        a.stopAll();
        answer("ok");
        agent::shutdownLater(a);
        return false;
    } else answer("err unknown command");
    return true;
}

}  // namespace

int main() {
    win32::Win32Desktop desktop;
    desktop.setDpiAwareness();
    if (!desktop.acquireSingleInstance()) return 3;
    agent::Agent a(desktop);
    a.installPath = desktop.appPath();
    auto loaded = storage::Load(a.workspaceFile());
    if (loaded) a.state.events = std::move(*loaded);
    else a.markErr(loaded.error());
    a.state.autoStart = desktop.autoStartEnabled();
    desktop.bindUiThread();
    agent::UiLoop loop(a, nullptr);
    a.markErr(loop.overlay().ensureOverlayClass());
    std::thread commands([&a] {
        std::string line;
        while (std::getline(std::cin, line))
            if (!command(a, line)) return;
    });
    answer("ready");
    desktop.run([&loop](uint32_t msg, uint64_t wParam) { return loop.handle(msg, wParam); });
    a.joinWorkers();
    commands.detach();  // may still sit in getline; the process ends here
    return 0;
}

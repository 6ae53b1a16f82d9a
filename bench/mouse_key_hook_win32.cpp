// The low-level mouse hook that hears mouse buttons bound as global keys
// (win32::Hotkeys, in place while "Ctrl+MouseBack" or the like is bound):
// every mouse event of the desktop passes through it, the agent idle. Run
// under Wine by bench/run.
//
// A timing hook installed after the product's is called first; it reads the
// clock around CallNextHookEx, which calls the product's hook on the same
// thread. Each round injects moves (and, in the second, presses of the back
// and middle buttons, which read the modifiers and go on unswallowed) from
// another thread, three times: with nothing behind the timing hook, with a
// bare hook that only chains on, and with the product's hook. Under Wine each
// CallNextHookEx asks wineserver for the next hook and calls a hook through a
// callback from Wine's Unix side, costs Windows does not have; the product's
// hook less the bare one is what its own code adds, under the same costs.
//   orvane_mouse_key_hook_bench_win32.exe [events per round] [rounds]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/win32/error_text.h"
#include "platform/win32/hotkeys.h"

#include "rounds.h"

namespace {

std::vector<double> timings;  // µs per event; reserved, so the hook never allocates
double ticksPerMicro = 0;

LRESULT CALLBACK timingProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    const LRESULT result = CallNextHookEx(nullptr, code, wParam, lParam);
    QueryPerformanceCounter(&t1);
    if (code >= 0 && timings.size() < timings.capacity())
        timings.push_back(static_cast<double>(t1.QuadPart - t0.QuadPart) / ticksPerMicro);
    return result;
}

// The least a hook can do: chain on.
LRESULT CALLBACK bareProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

INPUT mouseInput(DWORD flags, DWORD data = 0, LONG dx = 0, LONG dy = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    in.mi.dwFlags = flags;
    return in;
}

// Event `i` of a round: a move, or with `buttons` every tenth a press or
// release of the back or the middle button (no modifier held, so the bound
// Ctrl+MouseBack lets them through after reading the modifiers).
INPUT eventAt(int i, bool buttons) {
    if (buttons && i % 10 == 9) {
        switch ((i / 10) % 4) {
        case 0: return mouseInput(MOUSEEVENTF_XDOWN, XBUTTON1);
        case 1: return mouseInput(MOUSEEVENTF_XUP, XBUTTON1);
        case 2: return mouseInput(MOUSEEVENTF_MIDDLEDOWN);
        default: return mouseInput(MOUSEEVENTF_MIDDLEUP);
        }
    }
    return mouseInput(MOUSEEVENTF_MOVE, 0, i % 2 ? 3 : -3, 0);
}

// Injects `count` events from another thread while this one pumps messages
// (a low-level hook runs on the thread that installed it, inside its message
// loop), and returns the timing hook's figures.
std::vector<double> round(int count, bool buttons) {
    timings.clear();
    timings.reserve(count);
    std::atomic<bool> done{false};
    const DWORD self = GetCurrentThreadId();
    std::thread injector([&] {
        for (int i = 0; i < count; ++i) {
            INPUT in = eventAt(i, buttons);
            SendInput(1, &in, sizeof in);
            // About the pace of a moving mouse at 1,000 Hz and more.
            const auto until = GetTickCount64() + (i % 4 == 3 ? 1 : 0);
            while (GetTickCount64() < until) Sleep(0);
        }
        Sleep(200);
        done = true;
        PostThreadMessageW(self, WM_NULL, 0, 0);
    });
    MSG msg;
    while (!done && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    injector.join();
    return timings;
}

void loadAverage(const char* when) {
    // Wine maps the Linux root as Z:.
    FILE* f = std::fopen("Z:\\proc\\loadavg", "r");
    char buf[64] = "?";
    if (f) {
        if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
        std::fclose(f);
    }
    std::printf("load %s: %s", when, buf);
}

// Whether the product's hook is in the chain: Ctrl and the back button,
// injected, come back as its WM_HOTKEY.
bool hears(int id) {
    INPUT in[4] = {};
    in[0].type = in[3].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[3].ki.wVk = VK_CONTROL;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    in[1] = mouseInput(MOUSEEVENTF_XDOWN, XBUTTON1);
    in[2] = mouseInput(MOUSEEVENTF_XUP, XBUTTON1);
    SendInput(4, in, sizeof in[0]);
    const auto until = GetTickCount64() + 2000;
    MSG msg;
    while (GetTickCount64() < until) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_HOTKEY && static_cast<int>(msg.wParam) == id) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return false;
}

const char* const kBehind[] = {"nothing behind", "a bare hook", "the mouse-key hook"};

// One round of `count` events with the timing hook in front of `setup`.
std::vector<double> measure(int setup, int count, bool buttons) {
    orvane::win32::Hotkeys keys;
    if (setup == 2) {
        if (auto err = keys.registerHotkey(1, MOD_CONTROL, VK_XBUTTON1)) {
            std::printf("register Ctrl+MouseBack: %s\n", err->message().c_str());
            std::exit(1);
        }
        static bool checked = false;
        if (!checked) std::printf("the mouse-key hook hears Ctrl+MouseBack: %s\n", hears(1) ? "yes" : "NO");
        checked = true;
    }
    HHOOK bare = setup == 1 ? SetWindowsHookExW(WH_MOUSE_LL, bareProc, GetModuleHandleW(nullptr), 0) : nullptr;
    HHOOK timing = SetWindowsHookExW(WH_MOUSE_LL, timingProc, GetModuleHandleW(nullptr), 0);
    if (!timing || (setup == 1 && !bare)) {
        std::printf("SetWindowsHookEx: %s\n", orvane::win32::LastErrorText().c_str());
        std::exit(1);
    }
    std::vector<double> us = round(count, buttons);
    UnhookWindowsHookEx(timing);
    if (bare) UnhookWindowsHookEx(bare);
    if (us.size() < static_cast<size_t>(count) * 9 / 10)
        std::printf("%s: only %zu of %d events reached the hook\n", kBehind[setup], us.size(), count);
    return us;
}

}  // namespace

// The three set-ups take turns, `rounds` times, so that the machine's load
// falls on each alike; each set-up's rounds are reported together.
int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerMicro = static_cast<double>(frequency.QuadPart) / 1e6;
    loadAverage("before");
    for (const bool buttons : {false, true}) {
        std::vector<double> all[3];
        for (int r = 0; r < rounds; ++r)
            for (int setup = 0; setup < 3; ++setup) {
                const std::vector<double> us = measure(setup, count, buttons);
                all[setup].insert(all[setup].end(), us.begin(), us.end());
            }
        for (int setup = 0; setup < 3; ++setup) {
            char what[96];
            std::snprintf(what, sizeof what, "%s, %s:", buttons ? "moves and buttons" : "moves", kBehind[setup]);
            orvane::bench::reportRounds(what, all[setup], 2);
        }
    }
    loadAverage("after");
    return 0;
}

// Finding a window among 200 top-level windows with the Windows backend
// (run under Wine by bench/run): 20 probe processes of 10 windows each; the
// quick search for the front-most, the back-most and a missing target, by
// program and class as macros name them, and the whole list; p50/p99/max.
//   orvane_window_find_bench_win32.exe PROBE.EXE LOGDIR [rounds]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/error_text.h"
#include "platform/win32/top_windows.h"

#include "rounds.h"

namespace {

using orvane::bench::reportRounds;
using orvane::bench::timeRounds;
// The 200 windows are 20 times 10. Both numbers also build the front-most target's class, while
// the check of the whole list spells out 200 itself, so a change here has to be carried there.
constexpr int kProcesses = 20, kPerProcess = 10;

// Opens the log afresh on each call, so that text a probe has added since the last look is seen. A
// log that does not exist yet counts as not ready.
bool ready(const std::wstring& log) {
    FILE* f = _wfopen(log.c_str(), L"r");
    if (!f) return false;
    char buf[4096];
    // One byte is held back for the terminating zero that strstr needs, so n is at most 4095.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    return std::strstr(buf, "READY") != nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const int rounds = argc > 3 ? _wtoi(argv[3]) : 2000;
    std::vector<PROCESS_INFORMATION> probes;
    std::vector<std::wstring> logs;
    for (int p = 0; p < kProcesses; ++p) {
        logs.push_back(std::wstring(argv[2]) + L"\\crowd" + std::to_wstring(p) + L".log");
        // The paths are quoted because they may hold spaces. The class and title prefixes end in
        // an underscore, and the targets below expect a window's index after it: process 0 gives
        // Crowd0_0.
        std::wstring cmd = L"\"" + std::wstring(argv[1]) + L"\" \"" + logs.back() + L"\" Crowd" + std::to_wstring(p) +
                           L"_ 창" + std::to_wstring(p) + L"_ 20 20 300 200 " + std::to_wstring(kPerProcess);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line, so it gets the string's own mutable
        // buffer, not a literal.
        if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return std::printf("CreateProcess: %s\n", orvane::win32::LastErrorText().c_str()), 1;
        probes.push_back(pi);
    }
    // The probes start side by side and are waited for in turn, each for at most 600 sleeps of 50
    // ms, or 30 seconds. A log that is already ready costs no sleep.
    for (const auto& log : logs)
        for (int i = 0; i < 600 && !ready(log); ++i) Sleep(50);
    auto target = [](std::string cls) {
        orvane::timeline::WindowTarget t;
        t.Exe = "orvane_window_probe.exe", t.Class = std::move(cls);
        return t;
    };
    // The last window opened is in front.
    const auto front = target("Crowd" + std::to_string(kProcesses - 1) + "_" + std::to_string(kPerProcess - 1));
    const auto back = target("Crowd0_0"), missing = target("NoSuchWindow");
    // Counts whatever else is open on the desktop too, so it can exceed 200.
    const size_t total = orvane::win32::listTopWindows().size();
    std::printf("%d windows of %d processes (%zu top-level windows listed)\n", kProcesses * kPerProcess, kProcesses,
                total);
    reportRounds("find: the front-most window", timeRounds(rounds, [&] { return orvane::win32::findTopWindow(front).has_value(); }));
    reportRounds("find: the back-most window", timeRounds(rounds, [&] { return orvane::win32::findTopWindow(back).has_value(); }));
    // The test is turned round here: finding nothing is the right answer, and a hit would be
    // reported as wrong.
    reportRounds("find: a window that is not open", timeRounds(rounds, [&] { return !orvane::win32::findTopWindow(missing); }));
    // With the class left empty, the title has to tell the windows of this one program apart.
    auto byProgram = target("");
    byProgram.Title = "창0_0", byProgram.TitleMatch = "exact";
    // A tenth of the rounds, 200 for the default 2000. Fewer than 10 rounds leaves none, and
    // reportRounds then prints no line.
    reportRounds("find: by program and title only",
           timeRounds(rounds / 10, [&] { return orvane::win32::findTopWindow(byProgram).has_value(); }));
    reportRounds("the whole list", timeRounds(rounds / 10, [&] { return orvane::win32::listTopWindows().size() >= 200; }));
    // The process handle must still be open for TerminateProcess, so it is closed afterwards.
    // CreateProcessW handed over two handles per probe, and both are released here.
    for (auto& pi : probes) {
        TerminateProcess(pi.hProcess, 0);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    return 0;
}

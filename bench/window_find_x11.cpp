// Finding a window among 200 top-level windows on an X server (run on a
// private Xvfb by bench/window_find.py): the quick search for the front-most,
// the back-most and a missing target, and the whole list, p50/p99/max over
// many rounds. The windows belong to 20 processes (10 each), named by
// _NET_WM_PID as programs name theirs.
//   orvane_window_find_bench_x11 [windows] [rounds]
#include "platform/x11/top_windows.h"

#include "platform/x11/xlib.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "rounds.h"

// POSIX leaves this declaration to the program. It is passed on so that the spawned processes get
// this one's environment.
extern char** environ;

namespace {

using orvane::bench::reportRounds;
using orvane::bench::timeRounds;

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::puts("no X server (DISPLAY)"), 1;
    std::vector<pid_t> owners;
    // These processes open no windows: they only lend their pids to windows made on this one
    // connection. They have to stay alive through the searches, since the targets ask for the
    // program "sleep"; 600 seconds also bounds how long one can linger.
    for (int i = 0; i < 20; ++i) {
        char prog[] = "sleep", arg[] = "600";
        char* args[] = {prog, arg, nullptr};
        pid_t pid = 0;
        posix_spawnp(&pid, "sleep", nullptr, nullptr, args, environ);
        owners.push_back(pid);
    }
    for (int i = 0; i < count; ++i) {
        // The remainders keep the windows' corners within 900 by 600 however many are asked for:
        // window 130 lands at x 10, y 50. A new window is stacked above its siblings, so the last
        // one made is in front.
        const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), (i * 7) % 900, (i * 5) % 600, 200, 150, 0, 0,
                                               WhitePixel(d, DefaultScreen(d)));
        std::string cls = "BenchWindow" + std::to_string(i), name = "bench";
        XClassHint hint{name.data(), cls.data()};
        XSetClassHint(d, w, &hint);
        const std::string title = "창 " + std::to_string(i);
        XStoreName(d, w, title.c_str());
        // Owners are dealt out in turn, so window 25 belongs to owner 5, and 200 windows give each
        // of the 20 owners 10.
        const unsigned long pid = static_cast<unsigned long>(owners[static_cast<size_t>(i) % owners.size()]);
        // Xlib takes 32-bit property data as an array of longs, even where a long has 64 bits,
        // hence the unsigned long above.
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(d, w);
    }
    // Waits until the server has handled every request so far. The lister is not given this
    // connection, so requests still in the buffer would be windows it cannot see.
    XSync(d, False);
    auto lister = orvane::x11::WindowLister::open("");
    if (!lister.ok()) return std::puts(lister.error().message().c_str()), 1;
    // Refers into the result held by lister, which must therefore outlive every search below.
    auto& l = **lister;
    auto target = [](std::string cls) {
        orvane::timeline::WindowTarget t;
        t.Exe = "sleep", t.Class = std::move(cls);
        return t;
    };
    // With the default count these are BenchWindow199, made last, and BenchWindow0, made first and
    // so beneath the others.
    const auto front = target("BenchWindow" + std::to_string(count - 1)), back = target("BenchWindow0"),
               missing = target("NoSuchWindow");
    auto byTitle = target("");
    byTitle.Title = "창 0", byTitle.TitleMatch = "exact";
    std::printf("%d windows of %zu processes\n", count, owners.size());
    reportRounds("find: the front-most window", timeRounds(rounds, [&] { return l.find(front).has_value(); }));
    reportRounds("find: the back-most window", timeRounds(rounds, [&] { return l.find(back).has_value(); }));
    // Here an empty answer is the right one, so the test is negated.
    reportRounds("find: a window that is not open", timeRounds(rounds, [&] { return !l.find(missing).has_value(); }));
    reportRounds("find: by program and title only", timeRounds(rounds / 10, [&] { return l.find(byTitle).has_value(); }));
    // At least, not exactly, the count: the server may have other top-level windows.
    reportRounds("the whole list", timeRounds(rounds / 10, [&] { return l.list().size() >= static_cast<size_t>(count); }));
    // waitpid follows each kill so that the ended child is reaped and leaves no zombie.
    for (pid_t pid : owners) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
    // Closing the connection also destroys the windows made on it, so it comes after the last
    // search.
    XCloseDisplay(d);
    return 0;
}

// A playback thread's priority on Linux. A nice value, not a real-time class:
// a real-time thread outranks the whole desktop, the X server and the agent's
// UI thread (F8) included, and needs RLIMIT_RTPRIO, which desktops seldom
// grant. A lower nice value only gives the thread a larger share when the
// machine is busy, which is what keeps its wake-ups on time. Most desktops
// allow no lowering at all (RLIMIT_NICE 0); then the thread stays as it is.
#include "platform/posix/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orvane::posix {

namespace {

constexpr int bestNice = -10;  // well above the desktop's 0, below the X server's usual -10..0

}  // namespace

void raiseThreadPriority() {
    // On Linux a "process" priority of a thread id is the thread's own.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    rlimit limit{};
    int floor = current;
    if (getrlimit(RLIMIT_NICE, &limit) == 0) {
        // RLIMIT_NICE r allows nice values down to 20 - r.
        const auto r = limit.rlim_cur == RLIM_INFINITY ? 40 : static_cast<int>(limit.rlim_cur);
        floor = 20 - std::min(r, 40);
    }
    const int target = std::max(bestNice, floor);
    // Refused (beyond the limit without CAP_SYS_NICE): the thread stays as it is.
    if (target < current) (void)setpriority(PRIO_PROCESS, tid, target);
}

}  // namespace orvane::posix

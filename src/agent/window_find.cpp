/*
 * Polls the lookup until it yields a window, the target's wait runs out or the stop signal ends
 * the wait, and words the message for a miss. The result starts as Missing, so running out of time
 * just returns it.
 */
#include "agent/window_find.h"

#include <algorithm>

namespace orvane::agent {

WindowFind findWindow(const timeline::WindowTarget& target, const WindowLookup& look,
                      platform::StopSignal& stop, const std::function<platform::Clock::time_point()>& now) {
    const auto begins = now();
    const auto deadline = begins + std::chrono::milliseconds(target.WaitMs);
    WindowFind out;
    for (bool first = true;; first = false) {
        std::optional<timeline::WindowInfo> found = look();
        const auto at = now();
        out.waited = first ? platform::Clock::duration{} : at - begins;  // one look is no wait
        if (found) {
            out.how = WindowLook::Found;
            out.window = std::move(*found);
            return out;
        }
        // Tested after the look, so a wait of 0 still gets one. The sleep is cut at the deadline:
        // with 120 ms and quick looks, they come at about 0, 50, 100 and 120 ms.
        if (at >= deadline) return out;
        if (!stop.waitRoughlyUntil(std::min(at + windowLookEvery, deadline))) {
            out.how = WindowLook::Stopped;
            return out;
        }
    }
}

std::string windowMissingMessage(size_t n, const timeline::WindowTarget& target) {
    return "창을 찾지 못했습니다: " + timeline::DescribeWindow(target) + " · " + std::to_string(n) + "번째 동작";
}

}  // namespace orvane::agent

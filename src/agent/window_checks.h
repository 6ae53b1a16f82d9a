#pragma once
// The pre-run check's part about windows: targets whose window is not open
// now, windows of a program of higher integrity (their input is dropped),
// and steps sent to their window where this desktop cannot post.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/timeline/event.h"

namespace orvane::agent {

struct WindowWarning {
    std::string code;  // "window_missing", "window_elevated", "background_unsupported"
    int64_t count = 0;                 // steps concerned
    timeline::WindowTarget window;     // the first such step's (background_unsupported: the first one's)
    bool operator==(const WindowWarning&) const = default;
};

// Distinct targets looked up per check, as for points.
inline constexpr size_t maxCheckedWindows = 64;

// One warning per missing or elevated window, in the order of the steps,
// then one for all background steps when `canPost` is false.
std::vector<WindowWarning> windowWarnings(const timeline::Events& events,
                                          const std::vector<timeline::WindowInfo>& open,
                                          const std::function<bool(uint64_t handle)>& elevated, bool canPost);

}  // namespace orvane::agent

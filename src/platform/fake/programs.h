#pragma once
// The fake desktop's other programs: top-level windows scripted over the
// clock, restored when brought to the front, and the input posted to them.
// The screen role answers about them, the injector brings them forward and
// posts to them.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/result.h"
#include "core/timeline/window.h"
#include "platform/fake/timebase.h"

namespace orvane::platform::fake {

// Input posted to a window (Injector::postToWindow).
struct PostedInput {
    uint64_t window = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int32_t x = 0, y = 0;
    bool operator==(const PostedInput&) const = default;
};

class Programs {
public:
    explicit Programs(Timebase& time) : time_(time) {}

    // ---- knobs ----
    // The windows at `t` on the clock (since the manual clock's start), front
    // to back. A minimised one shows its client area at (-32000, -32000), as
    // Windows puts it, until brought to the front. Unscripted, there are
    // none. Called without the lock.
    using WindowScript = std::function<std::vector<timeline::WindowInfo>(std::chrono::nanoseconds t)>;
    void scriptWindows(WindowScript script);
    void setTopWindows(std::vector<timeline::WindowInfo> windows);
    // Windows whose program runs at a higher integrity level.
    void setElevatedWindows(std::set<uint64_t> handles);
    // Whether input may be posted to windows (Windows: yes; X11: no).
    void allowPosting(bool allowed);

    // ---- what happened ----
    std::vector<uint64_t> broughtToFront();
    std::vector<PostedInput> posted();
    int windowSearches();  // findWindow and window() calls
    int pointLooks();      // windowAt calls

    // ---- for the roles ----
    std::vector<timeline::WindowInfo> topWindows();
    std::optional<timeline::WindowInfo> find(const timeline::WindowTarget& target);
    std::optional<timeline::WindowInfo> at(int32_t x, int32_t y);
    std::optional<timeline::WindowInfo> window(uint64_t handle);
    bool elevated(uint64_t handle);
    Status cannotPost();
    Status bringToFront(uint64_t handle);
    Status post(uint64_t handle, uint32_t message, uint64_t wParam, int32_t x, int32_t y);

private:
    Timebase& time_;
    std::mutex m_;
    WindowScript script_;
    std::set<uint64_t> elevated_, restored_;
    bool postingAllowed_ = true;
    std::vector<uint64_t> fronts_;
    std::vector<PostedInput> posted_;
    int searches_ = 0;
    int pointLooks_ = 0;
};

}  // namespace orvane::platform::fake

#pragma once
// What the screen shows, for any thread: its rectangle, its colours, what
// lies at a point. No call takes a lock that the hooks, the UI loop or the
// server need (the status endpoint reads the rectangle under the agent's
// lock; the pre-run check runs on an HTTP worker; a run samples the screen
// while it waits).
#include <cstdint>

#include <optional>
#include <vector>

#include "core/result.h"
#include "core/vision/image.h"
#include "core/timeline/window.h"

namespace orvane::platform {

struct ScreenRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
struct ScreenPoint {
    int32_t x = 0, y = 0;  // screen pixels of the virtual desktop
};

class Screen {
public:
    virtual ~Screen() = default;
    // The virtual screen: all monitors.
    virtual ScreenRect bounds() = 0;
    // The colour the screen shows at (x, y), as 0x00BBGGRR: one pixel read
    // per call, never the whole screen. Error: the platform's text (a point
    // off the screen, a desktop that cannot be read just now).
    virtual Result<uint32_t> readPixel(int32_t x, int32_t y) = 0;
    // The pixels a rectangle of the screen shows (inside bounds()), for a
    // picture wait: the whole rectangle in one call, never a lock held
    // between calls. Error: the platform's text; a desktop that cannot be
    // read at all says so.
    virtual Result<vision::Image> grab(ScreenRect /*r*/) { return Error("this desktop cannot be read"); }
    // True when the window at screen point (x, y) belongs to a process of
    // higher integrity than the agent's: input injected there is dropped.
    virtual bool higherIntegrityAt(int32_t /*x*/, int32_t /*y*/) { return false; }

    // --- other programs' windows ---
    // Their visible top-level windows, front to back; never the agent's own
    // (the overlay lies over everything while points are placed).
    virtual std::vector<timeline::WindowInfo> topWindows() { return {}; }
    // The front-most window that is the target's (timeline::WindowMatches).
    // Backends answer it asking as little as they can.
    virtual std::optional<timeline::WindowInfo> findWindow(const timeline::WindowTarget& target) {
        const auto all = topWindows();
        const auto* w = timeline::PickWindow(target, all);
        return w ? std::optional(*w) : std::nullopt;
    }
    // The top-level window under a screen point, never the agent's own.
    virtual std::optional<timeline::WindowInfo> windowAt(int32_t /*x*/, int32_t /*y*/) { return std::nullopt; }
    // One window again, as it is now; nothing once it closed.
    virtual std::optional<timeline::WindowInfo> window(uint64_t /*handle*/) { return std::nullopt; }
    // The window belongs to a process of higher integrity than the agent's.
    virtual bool higherIntegrityWindow(uint64_t /*handle*/) { return false; }
    // Why input cannot be posted to windows here (the platform's reason), or
    // nothing where Injector::postToWindow works.
    virtual Status cannotPostToWindows() { return Error("no window messages here"); }
};

}  // namespace orvane::platform

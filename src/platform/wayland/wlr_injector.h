#pragma once
// Playback input on wlroots compositors (sway and the others): a virtual
// pointer (zwlr_virtual_pointer_manager_v1) and a virtual keyboard
// (zwp_virtual_keyboard_manager_v1) on a Wayland connection of its own. Calls
// are serialised; each returns once the compositor has taken the event (a
// round trip). What these protocols cannot give: the pointer's position and
// any other program's input, so there is no recording and no click at the
// cursor here.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/wayland/evdev.h"
#include "platform/wayland/layout.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_output;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace orvane::wayland {

// The box around the compositor's outputs in layout pixels, asked on a
// connection of its own (any compositor: every one lists its outputs).
Result<LayoutRect> outputLayout(const std::string& display = {});

class WlrInjector {
public:
    // Connects to `display` (WAYLAND_DISPLAY when empty). Errors: no
    // libwayland-client, no compositor, or one that lacks either protocol.
    static Result<std::unique_ptr<WlrInjector>> open(const std::string& display = {});
    // Releases every key and button this injector still holds.
    ~WlrInjector();
    WlrInjector(const WlrInjector&) = delete;
    WlrInjector& operator=(const WlrInjector&) = delete;

    // (x, y) in layout pixels, the box layout() reports.
    Status moveTo(int32_t x, int32_t y);
    Status key(uint16_t vk, bool up);
    Status mouse(uint32_t flags, uint32_t data);
    // Only the keys this injector holds: the user's are not visible here.
    uint32_t heldModifiers();
    // Releases what this injector holds (the end of a run) and asks whether
    // the compositor still takes input: false once the connection is gone.
    bool releaseAll();
    LayoutRect layout();

    struct Globals;  // what the registry offered (private to the .cpp)

private:
    explicit WlrInjector(std::unique_ptr<Globals> g);
    Status sendKeymap();
    Status roundtrip();
    void releaseHeld();  // under m_
    uint32_t now() const;

    std::mutex m_;
    std::unique_ptr<Globals> g_;
    std::set<uint32_t> keysDown_, buttonsDown_;
    WheelNotches wheel_;
};

}  // namespace orvane::wayland

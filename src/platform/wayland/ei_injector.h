#pragma once
// Playback input through libei, on a connection to the compositor's EIS
// server that the RemoteDesktop portal hands out (GNOME, KDE). The compositor
// offers devices: this one uses an absolute pointer (its regions are the
// monitors, in layout pixels), buttons, the wheel and a keyboard. Calls are
// serialised and read what the compositor sent in the meantime (a device
// paused or taken away, the connection ended) before they send.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/result.h"
#include "platform/posix/unique_fd.h"
#include "platform/wayland/evdev.h"
#include "platform/wayland/layout.h"

struct ei;
struct ei_device;
struct ei_event;
struct ei_ping;

namespace orvane::wayland {

class EiInjector {
public:
    // Waits at most `within` for the devices. Errors: no libei, a connection
    // the compositor ended, devices that never came (named).
    static Result<std::unique_ptr<EiInjector>> open(posix::UniqueFd eis, std::chrono::milliseconds within);
    // Releases every key and button still held, then ends the connection.
    ~EiInjector();
    EiInjector(const EiInjector&) = delete;
    EiInjector& operator=(const EiInjector&) = delete;

    Status moveTo(int32_t x, int32_t y);  // layout pixels
    Status key(uint16_t vk, bool up);
    Status mouse(uint32_t flags, uint32_t data);
    // Only the keys this injector holds: the user's are not visible here.
    uint32_t heldModifiers();
    LayoutRect layout();

private:
    struct Device {
        ei_device* device = nullptr;
        bool emulating = false;
    };
    explicit EiInjector(ei* context);
    void pump();
    void onEvent(ei_event* e);
    Device* pick(int capability);
    Status ready(Device* d, const char* what);
    Result<std::string> missing();
    void frame(Device& d);

    std::mutex m_;
    ei* ctx_ = nullptr;
    std::vector<Device> devices_;
    uint32_t sequence_ = 0;
    bool disconnected_ = false;
    struct ei_ping* pong_ = nullptr;  // "struct": libei also has a function of that name
    bool ponged_ = false;
    std::set<uint32_t> keysDown_, buttonsDown_;
    WheelNotches wheel_;
};

}  // namespace orvane::wayland

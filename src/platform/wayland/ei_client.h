#pragma once
// libei, loaded at run time (Debian 12 has none; GNOME and KDE systems that
// offer the RemoteDesktop portal do). The functions are typed from libei's
// own header.
#include <libei.h>

#include "core/result.h"

namespace orvane::wayland {

struct EiCalls {
    decltype(&::ei_new_sender) new_sender = nullptr;
    decltype(&::ei_configure_name) configure_name = nullptr;
    decltype(&::ei_setup_backend_fd) setup_backend_fd = nullptr;
    decltype(&::ei_get_fd) get_fd = nullptr;
    decltype(&::ei_dispatch) dispatch = nullptr;
    decltype(&::ei_get_event) get_event = nullptr;
    decltype(&::ei_now) now = nullptr;
    decltype(&::ei_unref) unref = nullptr;
    decltype(&::ei_disconnect) disconnect = nullptr;
    decltype(&::ei_event_get_type) event_get_type = nullptr;
    decltype(&::ei_event_get_seat) event_get_seat = nullptr;
    decltype(&::ei_event_get_device) event_get_device = nullptr;
    decltype(&::ei_event_unref) event_unref = nullptr;
    decltype(&::ei_seat_bind_capabilities) seat_bind_capabilities = nullptr;
    decltype(&::ei_device_has_capability) device_has_capability = nullptr;
    decltype(&::ei_device_ref) device_ref = nullptr;
    decltype(&::ei_device_unref) device_unref = nullptr;
    decltype(&::ei_device_get_region) device_get_region = nullptr;
    decltype(&::ei_region_get_x) region_get_x = nullptr;
    decltype(&::ei_region_get_y) region_get_y = nullptr;
    decltype(&::ei_region_get_width) region_get_width = nullptr;
    decltype(&::ei_region_get_height) region_get_height = nullptr;
    decltype(&::ei_device_start_emulating) device_start_emulating = nullptr;
    decltype(&::ei_device_stop_emulating) device_stop_emulating = nullptr;
    decltype(&::ei_device_pointer_motion_absolute) device_pointer_motion_absolute = nullptr;
    decltype(&::ei_device_button_button) device_button_button = nullptr;
    decltype(&::ei_device_scroll_discrete) device_scroll_discrete = nullptr;
    decltype(&::ei_device_keyboard_key) device_keyboard_key = nullptr;
    decltype(&::ei_device_frame) device_frame = nullptr;
    // The round trip (libei 1.4 and later; 1.3.901 has it too): all four, or
    // none of them where an older libei lacks them.
    decltype(&::ei_new_ping) new_ping = nullptr;
    decltype(&::ei_ping) ping = nullptr;
    decltype(&::ei_ping_unref) ping_unref = nullptr;
    decltype(&::ei_event_pong_get_ping) event_pong_get_ping = nullptr;
    bool roundTrip() const { return new_ping != nullptr; }
};

// Opens libei once for the process. Error: it or one of its functions is missing.
Status loadEi();

// The loaded functions; only after loadEi() succeeded.
const EiCalls& libei();

}  // namespace orvane::wayland

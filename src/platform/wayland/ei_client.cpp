/*
 * Fills one process-wide table of function pointers from libei.so.1 at run time, so the program
 * itself starts on a system without that library. loadEi() does the work at its first call and
 * keeps the outcome: later calls get the same answer, a failure included, with no second try.
 * libei() returns the table unchecked, and before loading its pointers are null.
 */
#include "platform/wayland/ei_client.h"

#include <mutex>

#include "platform/wayland/dynamic_library.h"

namespace orvane::wayland {

namespace {

EiCalls calls;

Status openLibrary() {
    static DynamicLibrary library;  // for the life of the process, like libwayland-client
    EiCalls& c = calls;
    const DynamicLibrary::Symbol symbols[] = {
        symbol("ei_new_sender", c.new_sender),
        symbol("ei_configure_name", c.configure_name),
        symbol("ei_setup_backend_fd", c.setup_backend_fd),
        symbol("ei_get_fd", c.get_fd),
        symbol("ei_dispatch", c.dispatch),
        symbol("ei_get_event", c.get_event),
        symbol("ei_now", c.now),
        symbol("ei_unref", c.unref),
        symbol("ei_disconnect", c.disconnect),
        symbol("ei_event_get_type", c.event_get_type),
        symbol("ei_event_get_seat", c.event_get_seat),
        symbol("ei_event_get_device", c.event_get_device),
        symbol("ei_event_unref", c.event_unref),
        symbol("ei_seat_bind_capabilities", c.seat_bind_capabilities),
        symbol("ei_device_has_capability", c.device_has_capability),
        symbol("ei_device_ref", c.device_ref),
        symbol("ei_device_unref", c.device_unref),
        symbol("ei_device_get_region", c.device_get_region),
        symbol("ei_region_get_x", c.region_get_x),
        symbol("ei_region_get_y", c.region_get_y),
        symbol("ei_region_get_width", c.region_get_width),
        symbol("ei_region_get_height", c.region_get_height),
        symbol("ei_device_start_emulating", c.device_start_emulating),
        symbol("ei_device_stop_emulating", c.device_stop_emulating),
        symbol("ei_device_pointer_motion_absolute", c.device_pointer_motion_absolute),
        symbol("ei_device_button_button", c.device_button_button),
        symbol("ei_device_scroll_discrete", c.device_scroll_discrete),
        symbol("ei_device_keyboard_key", c.device_keyboard_key),
        symbol("ei_device_frame", c.device_frame),
    };
    auto opened = DynamicLibrary::open({"libei.so.1"}, symbols);
    if (!opened) return opened.error();
    // The static takes over the handle, because `opened` ends with this function while the table's
    // pointers stay in use.
    library = std::move(*opened);
    static DynamicLibrary roundTrip;  // a second reference to the same library
    // Kept out of the first list because a function missing there fails the whole load, while an
    // older libei without these must still be usable.
    const DynamicLibrary::Symbol later[] = {
        symbol("ei_new_ping", c.new_ping),
        symbol("ei_ping", c.ping),
        symbol("ei_ping_unref", c.ping_unref),
        symbol("ei_event_pong_get_ping", c.event_pong_get_ping),
    };
    // A failure here is not passed on: loadEi() still succeeds, and callers ask
    // EiCalls::roundTrip() before they use these four.
    if (auto more = DynamicLibrary::open({"libei.so.1"}, later)) roundTrip = std::move(*more);
    return std::nullopt;
}

}  // namespace

Status loadEi() {
    static std::once_flag once;
    static Status outcome;
    // Threads that arrive during the first call wait here until the table and `outcome` are
    // written, so both can be read afterwards without a lock.
    std::call_once(once, [] { outcome = openLibrary(); });
    return outcome;
}

const EiCalls& libei() { return calls; }

}  // namespace orvane::wayland

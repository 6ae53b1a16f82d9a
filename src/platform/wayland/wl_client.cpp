#include "platform/wayland/wl_client.h"

#include <mutex>

#include "platform/wayland/dynamic_library.h"

// The names above are macros now; the table is filled under the real names.
#undef wl_display_connect
#undef wl_display_disconnect
#undef wl_display_roundtrip
#undef wl_display_flush
#undef wl_display_get_error
#undef wl_display_dispatch_pending
#undef wl_proxy_marshal_flags
#undef wl_proxy_add_listener
#undef wl_proxy_destroy
#undef wl_proxy_get_version
#undef wl_proxy_get_user_data
#undef wl_proxy_set_user_data

namespace orvane::wayland {

namespace {

WlCalls calls;

Status openLibrary() {
    // Held for the life of the process: the protocol code's calls may come
    // from any connection at any time.
    static DynamicLibrary library;
    const DynamicLibrary::Symbol symbols[] = {
        symbol("wl_display_connect", calls.display_connect),
        symbol("wl_display_disconnect", calls.display_disconnect),
        symbol("wl_display_roundtrip", calls.display_roundtrip),
        symbol("wl_display_flush", calls.display_flush),
        symbol("wl_display_get_error", calls.display_get_error),
        symbol("wl_display_dispatch_pending", calls.display_dispatch_pending),
        symbol("wl_proxy_marshal_flags", calls.proxy_marshal_flags),
        symbol("wl_proxy_add_listener", calls.proxy_add_listener),
        symbol("wl_proxy_destroy", calls.proxy_destroy),
        symbol("wl_proxy_get_version", calls.proxy_get_version),
        symbol("wl_proxy_get_user_data", calls.proxy_get_user_data),
        symbol("wl_proxy_set_user_data", calls.proxy_set_user_data),
    };
    auto opened = DynamicLibrary::open({"libwayland-client.so.0"}, symbols);
    if (!opened) return opened.error();
    library = std::move(*opened);
    return std::nullopt;
}

}  // namespace

Status loadWaylandClient() {
    static std::once_flag once;
    static Status outcome;
    std::call_once(once, [] { outcome = openLibrary(); });
    return outcome;
}

const WlCalls& wl() { return calls; }

}  // namespace orvane::wayland

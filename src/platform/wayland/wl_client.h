#pragma once
// libwayland-client, loaded at run time, and the protocol headers that call
// it. The protocol headers' inline functions (wl_registry_bind, the generated
// zwlr_* and zwp_* requests) call wl_proxy_* by name: the names are made to
// mean the loaded library's functions here, before those headers are read,
// and the interface descriptions they point at are built into this program
// from the protocols' XML. Include the protocol headers only through this one.
#include <wayland-client-core.h>

#include "core/result.h"

namespace orvane::wayland {

// The functions of libwayland-client this program calls, typed from its own
// header.
struct WlCalls {
    decltype(&::wl_display_connect) display_connect = nullptr;
    decltype(&::wl_display_disconnect) display_disconnect = nullptr;
    decltype(&::wl_display_roundtrip) display_roundtrip = nullptr;
    decltype(&::wl_display_flush) display_flush = nullptr;
    decltype(&::wl_display_get_error) display_get_error = nullptr;
    decltype(&::wl_display_dispatch_pending) display_dispatch_pending = nullptr;
    decltype(&::wl_proxy_marshal_flags) proxy_marshal_flags = nullptr;
    decltype(&::wl_proxy_add_listener) proxy_add_listener = nullptr;
    decltype(&::wl_proxy_destroy) proxy_destroy = nullptr;
    decltype(&::wl_proxy_get_version) proxy_get_version = nullptr;
    decltype(&::wl_proxy_get_user_data) proxy_get_user_data = nullptr;
    decltype(&::wl_proxy_set_user_data) proxy_set_user_data = nullptr;
};

// Opens libwayland-client once for the process (it then stays loaded).
// Error: the library or one of its functions is missing.
Status loadWaylandClient();

// The loaded functions; only after loadWaylandClient() succeeded.
const WlCalls& wl();

}  // namespace orvane::wayland

#define wl_display_connect (::orvane::wayland::wl().display_connect)
#define wl_display_disconnect (::orvane::wayland::wl().display_disconnect)
#define wl_display_roundtrip (::orvane::wayland::wl().display_roundtrip)
#define wl_display_flush (::orvane::wayland::wl().display_flush)
#define wl_display_get_error (::orvane::wayland::wl().display_get_error)
#define wl_display_dispatch_pending (::orvane::wayland::wl().display_dispatch_pending)
#define wl_proxy_marshal_flags (::orvane::wayland::wl().proxy_marshal_flags)
#define wl_proxy_add_listener (::orvane::wayland::wl().proxy_add_listener)
#define wl_proxy_destroy (::orvane::wayland::wl().proxy_destroy)
#define wl_proxy_get_version (::orvane::wayland::wl().proxy_get_version)
#define wl_proxy_get_user_data (::orvane::wayland::wl().proxy_get_user_data)
#define wl_proxy_set_user_data (::orvane::wayland::wl().proxy_set_user_data)

#include <wayland-client-protocol.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

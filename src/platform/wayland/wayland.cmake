# The Wayland playback backends (wlroots virtual devices; the portal and libei
# for GNOME and KDE). Nothing here links a Wayland library: libwayland-client
# and libei are opened at run time where the system has them, so the one Linux
# build serves X11 and Wayland sessions alike. Needs at build time: the headers
# of libwayland-dev, wayland-scanner, and the protocol XML scripts/setup
# fetched into third_party/. Left out (with a note) without them.
find_program(WAYLAND_SCANNER wayland-scanner)
find_file(WAYLAND_CORE_XML wayland.xml PATHS /usr/share/wayland NO_DEFAULT_PATH)
find_path(WAYLAND_CLIENT_INCLUDE wayland-client-core.h)
# The outputs' logical size and place (fractional scales): Debian's
# wayland-protocols.
find_file(XDG_OUTPUT_XML xdg-output-unstable-v1.xml PATHS /usr/share/wayland-protocols/unstable/xdg-output
  NO_DEFAULT_PATH)
set(_wlxml ${ORVANE_THIRD_PARTY}/wayland-protocols)
if(NOT WAYLAND_SCANNER OR NOT WAYLAND_CORE_XML OR NOT WAYLAND_CLIENT_INCLUDE OR NOT XDG_OUTPUT_XML
   OR NOT EXISTS ${_wlxml}/wlr-virtual-pointer-unstable-v1.xml
   OR NOT EXISTS ${_wlxml}/virtual-keyboard-unstable-v1.xml)
  message(STATUS "Wayland protocol files incomplete (run scripts/setup): the Wayland backend is not built")
  return()
endif()

# The client glue, generated at build time: headers for the wlroots
# protocols, and every protocol's interface descriptions (the core one's
# too, since libwayland-client is not linked to provide them).
set(_wlgen ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
set(_wlsources)
foreach(_proto core wlr-virtual-pointer-unstable-v1 virtual-keyboard-unstable-v1 xdg-output-unstable-v1)
  if(_proto STREQUAL core)
    set(_xml ${WAYLAND_CORE_XML})
  else()
    if(_proto STREQUAL xdg-output-unstable-v1)
      set(_xml ${XDG_OUTPUT_XML})
    else()
      set(_xml ${_wlxml}/${_proto}.xml)
    endif()
    add_custom_command(OUTPUT ${_wlgen}/${_proto}-client-protocol.h
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_wlgen}
      COMMAND ${WAYLAND_SCANNER} client-header ${_xml} ${_wlgen}/${_proto}-client-protocol.h
      DEPENDS ${_xml} VERBATIM)
    list(APPEND _wlsources ${_wlgen}/${_proto}-client-protocol.h)
  endif()
  add_custom_command(OUTPUT ${_wlgen}/${_proto}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_wlgen}
    COMMAND ${WAYLAND_SCANNER} private-code ${_xml} ${_wlgen}/${_proto}-protocol.c
    DEPENDS ${_xml} VERBATIM)
  list(APPEND _wlsources ${_wlgen}/${_proto}-protocol.c)
endforeach()

set(_wl ${CMAKE_CURRENT_LIST_DIR})
add_library(orvane_wayland STATIC
  ${_wl}/evdev.cpp
  ${_wl}/layout.cpp
  ${_wl}/restore_token.cpp
  ${_wl}/dynamic_library.cpp
  ${_wl}/wl_client.cpp
  ${_wl}/wlr_injector.cpp
  ${_wl}/wayland_input.cpp
  ${_wlsources}
)
target_include_directories(orvane_wayland PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
  PRIVATE ${_wlgen} ${WAYLAND_CLIENT_INCLUDE})
target_link_libraries(orvane_wayland PUBLIC orvane_os ${CMAKE_DL_LIBS})

# The seam's roles on a Wayland session: injection per run, the screen, and
# the UI roles without an X server.
add_library(orvane_wayland_roles STATIC ${_wl}/session.cpp ${_wl}/injector.cpp ${_wl}/screen.cpp
  ${_wl}/no_display.cpp)
target_link_libraries(orvane_wayland_roles PUBLIC orvane_wayland orvane_agent orvane_xdg)

# GNOME and KDE: the RemoteDesktop portal over D-Bus (libdbus-1, on every
# desktop system), then libei, opened at run time; its declarations come from
# its own header, which scripts/setup takes from the Debian 13 root.
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(DBUS IMPORTED_TARGET GLOBAL dbus-1)
endif()
if(DBUS_FOUND AND EXISTS ${ORVANE_THIRD_PARTY}/libei/libei.h)
  target_sources(orvane_wayland PRIVATE ${_wl}/ei_client.cpp ${_wl}/ei_injector.cpp ${_wl}/portal_bus.cpp
    ${_wl}/portal.cpp ${_wl}/global_shortcuts.cpp ${_wl}/portal_hotkeys.cpp)
  target_include_directories(orvane_wayland SYSTEM PRIVATE ${ORVANE_THIRD_PARTY}/libei)
  target_link_libraries(orvane_wayland PUBLIC PkgConfig::DBUS)
  target_compile_definitions(orvane_wayland PUBLIC ORVANE_WAYLAND_PORTAL=1)
else()
  message(STATUS "libdbus-1 or libei's header missing (run scripts/setup): no portal playback for GNOME and KDE")
endif()

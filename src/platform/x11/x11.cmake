# The Linux desktop backend (X11) and the native executable build/<preset>/orvane.
# Included from src/CMakeLists.txt on builds other than Windows; left out (with
# a note) where the X11 development files are missing.
if(NOT TARGET orvane_agent)
  return()
endif()
find_package(X11)
if(NOT (X11_FOUND AND X11_Xi_FOUND AND X11_Xtst_FOUND AND X11_Xfixes_FOUND AND X11_Xrandr_FOUND
        AND X11_Xrender_FOUND AND X11_Xft_FOUND AND X11_Xext_FOUND))
  message(STATUS "X11 development files incomplete: the Linux desktop backend is not built")
  return()
endif()

set(_x11 ${CMAKE_CURRENT_LIST_DIR})

# VK codes <-> keysyms and the other translations, and the agent's own input
# in flight: plain data and arithmetic, needing X's headers only.
add_library(orvane_x11_keys STATIC ${_x11}/keymap.cpp ${_x11}/translate.cpp ${_x11}/own_input.cpp)
target_include_directories(orvane_x11_keys PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${X11_INCLUDE_DIR})

add_library(orvane_x11 STATIC
  ${_x11}/xerror.cpp
  ${_x11}/keyboard.cpp
  ${_x11}/injector.cpp
  ${_x11}/typist.cpp
  ${_x11}/pixel.cpp
  ${_x11}/grab.cpp
  ${_x11}/top_windows.cpp
  ${_x11}/capture.cpp
  ${_x11}/hotkey.cpp
  ${_x11}/button.cpp
  ${_x11}/surface.cpp
  ${_x11}/loop.cpp
  ${_x11}/hotkeys.cpp
  ${_x11}/hooks.cpp
  ${_x11}/windows.cpp
  ${_x11}/screen.cpp
  ${_x11}/x11_desktop.cpp
)
target_link_libraries(orvane_x11 PUBLIC orvane_x11_keys orvane_agent orvane_xdg
  X11::Xft X11::Xrender X11::Xi X11::Xtst X11::Xfixes X11::Xrandr X11::Xext X11::X11)

# The executable, build/<preset>/orvane: installer and launcher, agent, "--open".
if(NOT TARGET orvane_app OR NOT TARGET orvane_installer)
  return()
endif()
add_executable(orvane ${CMAKE_CURRENT_SOURCE_DIR}/main_linux.cpp)
target_link_libraries(orvane PRIVATE orvane_app orvane_installer orvane_x11)
if(TARGET orvane_wayland_roles)
  target_link_libraries(orvane PRIVATE orvane_wayland_roles)
  target_compile_definitions(orvane PRIVATE ORVANE_WAYLAND_ROLES=1)
endif()
set_target_properties(orvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

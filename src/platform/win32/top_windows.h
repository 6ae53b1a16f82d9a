#pragma once
// The desktop's top-level windows as the agent sees them: who each is
// (program file, class, title), where its client area lies in physical
// pixels, and the calls that act on one (restore and bring to front, post
// input to the control under a point). The agent's own windows are never
// listed: the overlay covers the whole screen while points are placed.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/result.h"
#include "core/timeline/window.h"

namespace orvane::win32 {

// Visible top-level windows, front to back.
std::vector<timeline::WindowInfo> listTopWindows();
// The front-most window that is the target's (timeline::WindowMatches).
// With a class, the system hands over only the windows of that class.
std::optional<timeline::WindowInfo> findTopWindow(const timeline::WindowTarget& target);
// The top-level window under a screen point that is not the agent's own.
std::optional<timeline::WindowInfo> topWindowAt(int32_t x, int32_t y);
// One window again (its rectangle after a restore); nothing once it closed.
std::optional<timeline::WindowInfo> topWindow(uint64_t handle);
// Restores a minimised window and makes it the foreground window.
Status bringWindowToFront(uint64_t handle);
// Posts one input message to the window, to the control under the screen
// point (x, y) for mouse messages and to the window's focused control for
// keys; lParam is made here from the point (the control's client
// coordinates; screen ones for the wheel) or the key's scan code.
Status postWindowInput(uint64_t handle, uint32_t message, uint64_t wParam, int32_t x, int32_t y);

HWND hwndOfHandle(uint64_t handle);

}  // namespace orvane::win32

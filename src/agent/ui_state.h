#pragma once
// State that only the UI thread touches (no lock).
#include <cstdint>
#include <vector>

#include "platform/desktop.h"

namespace orvane::agent {

struct UiState {
    bool mouseHook = false;
    bool keyboardHook = false;
    bool hearingKeys = false;  // the keyboard hook is in place for a run's play key
    bool overlayKeysArmed = false;  // Enter and Esc registered for the open overlay
    platform::WindowHandle indicatorWindow = 0;
    platform::WindowHandle overlayWindow = 0;
    int32_t originLeft = 0, originTop = 0;  // virtual screen corner when the overlay opened
    int32_t overlayWidth = 0, overlayHeight = 0;
    int32_t pointerX = 0, pointerY = 0;     // the pointer's last client position on the overlay
    int64_t dragIndex = -1;
    bool dragActive = false;
    // A rectangle drawn with Shift and a drag, in client coordinates: where
    // the drag began and where the pointer is.
    bool cutActive = false;
    int32_t cutFromX = 0, cutFromY = 0, cutToX = 0, cutToY = 0;
    // Other programs' windows as the overlay last looked (when it opened, at
    // each W): where the points that belong to a window show.
    std::vector<timeline::WindowInfo> windows;
};


}  // namespace orvane::agent

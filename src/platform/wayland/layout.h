#pragma once
// The output layout of a compositor from what its wl_output globals say:
// each output's place, its current mode in device pixels, its scale and
// rotation; and, where the compositor has xdg-output, each output's logical
// place and size, which alone are right for a fractional scale (wl_output
// rounds 1.5 up to 2). Layout pixels are logical pixels (a mode divided by
// its scale), the unit of the wlroots virtual pointer's absolute motion and
// of XWayland's root window.
#include <cstdint>
#include <span>

namespace orvane::wayland {

struct OutputInfo {
    int32_t x = 0, y = 0;            // geometry: place in the layout
    int32_t modeWidth = 0, modeHeight = 0;  // the current mode
    int32_t scale = 1;
    int32_t transform = 0;  // wl_output.transform: odd values turn it a quarter
    // From xdg-output: the logical place and size (size 0: not told).
    int32_t logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
};

struct LayoutRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const LayoutRect&) const = default;
};

// The box around every output that has a mode; empty when none has.
LayoutRect layoutOf(std::span<const OutputInfo> outputs);

}  // namespace orvane::wayland

/*
 * Computes the bounding box of a set of outputs in logical pixels, skipping those without a mode.
 */
#include "platform/wayland/layout.h"

#include <algorithm>
#include <cstdint>

namespace orvane::wayland {

LayoutRect layoutOf(std::span<const OutputInfo> outputs) {
    bool any = false;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    for (const OutputInfo& o : outputs) {
        if (o.modeWidth <= 0 || o.modeHeight <= 0) continue;
        const int32_t scale = std::max(o.scale, 1);
        // With transform 1, a 3840x2160 mode at scale 2 covers 1080x1920 logical pixels.
        const bool turned = o.transform % 2 == 1;  // 90 and 270, flipped or not
        const bool logical = o.logicalWidth > 0 && o.logicalHeight > 0;
        // Sums are 64-bit so that x + w cannot overflow.
        const int64_t x = logical ? o.logicalX : o.x, y = logical ? o.logicalY : o.y;
        const int64_t w = logical ? o.logicalWidth : (turned ? o.modeHeight : o.modeWidth) / scale;
        const int64_t h = logical ? o.logicalHeight : (turned ? o.modeWidth : o.modeHeight) / scale;
        // The first output seeds the box; starting from zero would wrongly include the origin when
        // a lone output sits at x 1920.
        if (!any) left = x, top = y, right = x + w, bottom = y + h;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + w);
        bottom = std::max(bottom, y + h);
        any = true;
    }
    if (!any) return {};
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

}  // namespace orvane::wayland

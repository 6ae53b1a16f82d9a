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
        const bool turned = o.transform % 2 == 1;  // 90 and 270, flipped or not
        const int64_t w = (turned ? o.modeHeight : o.modeWidth) / scale;
        const int64_t h = (turned ? o.modeWidth : o.modeHeight) / scale;
        if (!any) left = o.x, top = o.y, right = o.x + w, bottom = o.y + h;
        left = std::min<int64_t>(left, o.x);
        top = std::min<int64_t>(top, o.y);
        right = std::max<int64_t>(right, o.x + w);
        bottom = std::max<int64_t>(bottom, o.y + h);
        any = true;
    }
    if (!any) return {};
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

}  // namespace orvane::wayland

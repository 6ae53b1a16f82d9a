/*
 * Answers questions about the screen's extent and pixels: update() stores the monitors' union in
 * rect_ under m_ for bounds() to copy, while pixel and picture reads go to their own readers.
 */
#include "platform/x11/screen.h"

#include <algorithm>

namespace orvane::x11 {

platform::ScreenRect Screen::bounds() {
    std::lock_guard lock(m_);
    return rect_;
}

Result<uint32_t> Screen::readPixel(int32_t x, int32_t y) { return pixels_->read(x, y); }

Result<vision::Image> Screen::grab(platform::ScreenRect r) {
    ScreenGrab* grab = nullptr;
    {
        // Covers the opening, not the grab itself. A failed open leaves grab_ empty, so the next
        // call tries again.
        std::lock_guard lock(grabOpen_);
        if (!grab_) {
            auto opened = ScreenGrab::open(displayName_);
            if (!opened) return opened.error();
            grab_ = std::move(opened.value());
        }
        grab = grab_.get();
    }
    return grab->grab(r.left, r.top, r.width, r.height);
}

void Screen::update(Display* dpy) {
    platform::ScreenRect r{0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
    int count = 0;
    if (XRRMonitorInfo* m = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count)) {
        if (count > 0) {
            // 1920x1080 at (0, 0) beside 1280x1024 at (1920, 56) gives right 3200 and bottom 1080:
            // a 3200x1080 union. Without monitors the whole X screen stands.
            int32_t left = m[0].x, top = m[0].y, right = m[0].x + m[0].width, bottom = m[0].y + m[0].height;
            for (int i = 1; i < count; ++i) {
                left = std::min(left, m[i].x);
                top = std::min(top, m[i].y);
                right = std::max(right, m[i].x + m[i].width);
                bottom = std::max(bottom, m[i].y + m[i].height);
            }
            r = {left, top, right - left, bottom - top};
        }
        XRRFreeMonitors(m);
    }
    std::lock_guard lock(m_);
    rect_ = r;
}

}  // namespace orvane::x11

#include "platform/wayland/screen.h"

#include "platform/wayland/session.h"
#include "platform/wayland/wlr_injector.h"

namespace orvane::wayland {

namespace {

// The status poll asks every second: the outputs are asked again at most as often.
constexpr auto freshFor = std::chrono::seconds(1);

}  // namespace

// The compositor's layout first: XWayland's monitors may be a few pixels
// narrower than its root (at scale 1.5, a logical 853 is a RandR mode of 848).
platform::ScreenRect WaylandScreen::bounds() {
    std::lock_guard lock(m_);
    const auto now = std::chrono::steady_clock::now();
    if (asked_ == std::chrono::steady_clock::time_point{} || now - asked_ >= freshFor) {
        asked_ = now;
        if (auto box = outputLayout()) cached_ = {box->left, box->top, box->width, box->height};
    }
    if ((cached_.width <= 0 || cached_.height <= 0) && xwayland_) return xwayland_->bounds();
    return cached_;
}

Result<uint32_t> WaylandScreen::readPixel(int32_t, int32_t) { return Error(std::string(noColoursMessage)); }

Result<vision::Image> WaylandScreen::grab(platform::ScreenRect) { return Error(std::string(noPicturesText)); }

}  // namespace orvane::wayland

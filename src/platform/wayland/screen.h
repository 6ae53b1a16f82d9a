#pragma once
// The screen role on a Wayland session. Its size is the compositor's output
// layout in logical pixels (the unit runs play in, and XWayland's root's),
// XWayland's monitors only where the compositor cannot be asked.
// Its colours are refused: a Wayland program sees no other program's pixels
// without the screencopy protocol or the ScreenCast portal, and XWayland's
// root shows the X programs only, so a colour read there would be wrong
// wherever a Wayland window is.
#include <chrono>
#include <mutex>

#include "platform/screen.h"

namespace orvane::wayland {

inline constexpr std::string_view noColoursMessage =
    "Wayland 세션에서는 다른 프로그램의 화면 색을 읽을 수 없어요";

class WaylandScreen final : public platform::Screen {
public:
    // `xwayland`: XWayland's screen, or none without it.
    explicit WaylandScreen(platform::Screen* xwayland) : xwayland_(xwayland) {}
    platform::ScreenRect bounds() override;
    Result<uint32_t> readPixel(int32_t x, int32_t y) override;
    Result<vision::Image> grab(platform::ScreenRect r) override;

private:
    platform::Screen* xwayland_;
    std::mutex m_;
    std::chrono::steady_clock::time_point asked_{};
    platform::ScreenRect cached_;
};

}  // namespace orvane::wayland

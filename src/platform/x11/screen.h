#pragma once
// The screen on X11, for any thread: the union of the monitors, kept up to
// date by the UI thread from RandR events, one pixel at a time on a
// connection of its own, and rectangles for picture waits on another
// (grab.h).
#include "platform/x11/xlib.h"

#include <memory>
#include <mutex>
#include <string>

#include "platform/screen.h"
#include "platform/x11/grab.h"
#include "platform/x11/pixel.h"
#include "platform/x11/top_windows.h"

namespace orvane::x11 {

class Screen final : public platform::Screen {
public:
    Screen(std::unique_ptr<PixelReader> pixels, std::string displayName)
        : pixels_(std::move(pixels)), displayName_(std::move(displayName)) {}

    platform::ScreenRect bounds() override;
    Result<uint32_t> readPixel(int32_t x, int32_t y) override;
    Result<vision::Image> grab(platform::ScreenRect r) override;
    // Other programs' windows, on a connection of their own (top_windows.h).
    // Input cannot be posted to them: X programs ignore events another
    // client sends.
    std::vector<timeline::WindowInfo> topWindows() override;
    std::optional<timeline::WindowInfo> findWindow(const timeline::WindowTarget& target) override;
    std::optional<timeline::WindowInfo> windowAt(int32_t x, int32_t y) override;
    std::optional<timeline::WindowInfo> window(uint64_t handle) override;
    Status cannotPostToWindows() override;

    // UI thread, on its own connection: the monitors may have changed.
    void update(Display* d);

private:
    std::unique_ptr<PixelReader> pixels_;
    const std::string displayName_;
    std::mutex m_;
    platform::ScreenRect rect_;
    // Opened at the first grab (a connection of its own, see grab.h): most
    // macros never look for a picture.
    std::mutex grabOpen_;
    std::unique_ptr<ScreenGrab> grab_;
    WindowLister* lister();  // opened on first use; nullptr when it cannot be
    std::once_flag listerOnce_;
    std::unique_ptr<WindowLister> lister_;
};

}  // namespace orvane::x11

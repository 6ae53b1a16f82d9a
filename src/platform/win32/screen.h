#pragma once
// The screen on Windows, for any thread: the virtual screen's metrics, one
// pixel through GetPixel, a rectangle for picture waits (grab.h), and the
// integrity level of the window at a point; other programs' top-level
// windows (top_windows.h).
#include "platform/screen.h"
#include "platform/win32/grab.h"

namespace orvane::win32 {

class Screen final : public platform::Screen {
public:
    platform::ScreenRect bounds() override;
    Result<uint32_t> readPixel(int32_t x, int32_t y) override;
    Result<vision::Image> grab(platform::ScreenRect r) override;
    bool higherIntegrityAt(int32_t x, int32_t y) override;
    std::vector<timeline::WindowInfo> topWindows() override;
    std::optional<timeline::WindowInfo> findWindow(const timeline::WindowTarget& target) override;
    std::optional<timeline::WindowInfo> windowAt(int32_t x, int32_t y) override;
    std::optional<timeline::WindowInfo> window(uint64_t handle) override;
    bool higherIntegrityWindow(uint64_t handle) override;
    Status cannotPostToWindows() override { return std::nullopt; }

private:
    ScreenGrab grab_;  // picture waits' captures, any thread
};

}  // namespace orvane::win32

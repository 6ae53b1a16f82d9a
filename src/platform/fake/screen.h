#pragma once
// The fake screen: its rectangle, a scripted picture that may change with
// the clock, and areas over windows of a higher-integrity process.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/fake/programs.h"
#include "platform/fake/timebase.h"
#include "platform/screen.h"

namespace orvane::platform::fake {

class Screen final : public platform::Screen {
public:
    Screen(Timebase& time, Programs& programs) : time_(time), programs_(programs) {}

    // ---- knobs ----
    void setScreen(ScreenRect r);
    // Points inside `area` lie over a window of a higher-integrity process.
    void setElevatedArea(std::optional<ScreenRect> area);
    // The scripted screen: the colour (0x00BBGGRR) or the failure that a read
    // of (x, y) gets at `t` on the clock (since the manual clock's start).
    // Unscripted, the screen is black. Called without the screen's lock.
    // Reads beneath an open window answer from the same script.
    using ScreenScript = std::function<Result<uint32_t>(int32_t x, int32_t y, std::chrono::nanoseconds t)>;
    void scriptScreen(ScreenScript script);
    // The scripted frames: what a grab of `r` gets at `t` on the clock.
    // Unscripted, a grab fails. Called without the screen's lock.
    using FrameScript = std::function<Result<vision::Image>(ScreenRect r, std::chrono::nanoseconds t)>;
    void scriptFrames(FrameScript script);
    // Virtual waits: every grab moves the clock on by `cost`.
    void setGrabCost(std::chrono::nanoseconds cost);

    // ---- what happened ----
    // The clock (since the manual clock's start) at each readPixel call.
    std::vector<std::chrono::nanoseconds> pixelReads();
    // How often higherIntegrityAt was asked.
    int integrityQueries();
    // The clock at each grab, and its rectangle.
    std::vector<std::pair<std::chrono::nanoseconds, ScreenRect>> grabs();

    // For the windows: the script's colour at (x, y) now, not counted as a read.
    Result<uint32_t> beneath(int32_t x, int32_t y);
    // For the windows: the frames' rectangle r now, not counted as a grab.
    Result<vision::Image> frameBeneath(ScreenRect r);

    // ---- the role ----
    ScreenRect bounds() override;
    Result<uint32_t> readPixel(int32_t x, int32_t y) override;
    bool higherIntegrityAt(int32_t x, int32_t y) override;
    Result<vision::Image> grab(ScreenRect r) override;
    std::vector<timeline::WindowInfo> topWindows() override { return programs_.topWindows(); }
    std::optional<timeline::WindowInfo> findWindow(const timeline::WindowTarget& t) override { return programs_.find(t); }
    std::optional<timeline::WindowInfo> windowAt(int32_t x, int32_t y) override { return programs_.at(x, y); }
    std::optional<timeline::WindowInfo> window(uint64_t handle) override { return programs_.window(handle); }
    bool higherIntegrityWindow(uint64_t handle) override { return programs_.elevated(handle); }
    Status cannotPostToWindows() override { return programs_.cannotPost(); }

private:
    Result<uint32_t> scripted(int32_t x, int32_t y, bool counted);

    Timebase& time_;
    Programs& programs_;
    std::mutex m_;
    ScreenRect screen_{0, 0, 1280, 800};
    std::optional<ScreenRect> elevatedArea_;
    int integrityQueries_ = 0;
    ScreenScript screenScript_;
    std::vector<std::chrono::nanoseconds> pixelReads_;
    FrameScript frameScript_;
    std::chrono::nanoseconds grabCost_{0};
    std::vector<std::pair<std::chrono::nanoseconds, ScreenRect>> grabs_;
};

}  // namespace orvane::platform::fake

/*
 * Plays a scripted screen: pixel reads and frame grabs ask a script for the picture at the current
 * clock time, and the counted ones leave a record. The reads made for windows use the same scripts
 * but leave no record. Scripts are copied under the lock and called after it is released, so they
 * may call this object again.
 */
#include "platform/fake/screen.h"

namespace orvane::platform::fake {

void Screen::setScreen(ScreenRect r) { std::lock_guard l(m_); screen_ = r; }
void Screen::setElevatedArea(std::optional<ScreenRect> area) { std::lock_guard l(m_); elevatedArea_ = area; }
void Screen::scriptScreen(ScreenScript script) { std::lock_guard l(m_); screenScript_ = std::move(script); }
std::vector<std::chrono::nanoseconds> Screen::pixelReads() { std::lock_guard l(m_); return pixelReads_; }
int Screen::integrityQueries() { std::lock_guard l(m_); return integrityQueries_; }

ScreenRect Screen::bounds() { std::lock_guard l(m_); return screen_; }
Result<uint32_t> Screen::readPixel(int32_t x, int32_t y) { return scripted(x, y, true); }
Result<uint32_t> Screen::beneath(int32_t x, int32_t y) { return scripted(x, y, false); }

Result<uint32_t> Screen::scripted(int32_t x, int32_t y, bool counted) {
    const std::chrono::nanoseconds t = time_.elapsed();
    ScreenScript script;
    {
        std::lock_guard l(m_);
        // Recorded before the script runs, so a read that the script makes fail is listed too.
        if (counted) pixelReads_.push_back(t);
        script = screenScript_;
    }
    return script ? script(x, y, t) : Result<uint32_t>(0u);
}

void Screen::scriptFrames(FrameScript script) { std::lock_guard l(m_); frameScript_ = std::move(script); }
void Screen::setGrabCost(std::chrono::nanoseconds cost) { std::lock_guard l(m_); grabCost_ = cost; }
std::vector<std::pair<std::chrono::nanoseconds, ScreenRect>> Screen::grabs() {
    std::lock_guard l(m_);
    return grabs_;
}

Result<vision::Image> Screen::grab(ScreenRect r) {
    FrameScript script;
    std::chrono::nanoseconds cost;
    {
        std::lock_guard l(m_);
        script = frameScript_;
        cost = grabCost_;
    }
    // Taken before the cost is charged, so both the record and the script see the start of the
    // grab. With virtual waits, a grab at 20 ms costing 5 ms is recorded at 20 ms and leaves the
    // clock at 25 ms.
    const std::chrono::nanoseconds t = time_.elapsed();  // the clock when the grab began
    time_.charge(cost);
    {
        std::lock_guard l(m_);
        grabs_.emplace_back(t, r);
    }
    // By now the grab is recorded and its cost charged, so a grab without a script still shows up
    // in grabs().
    if (!script) return Error("no frames scripted");
    return script(r, t);
}

Result<vision::Image> Screen::frameBeneath(ScreenRect r) {
    FrameScript script;
    {
        std::lock_guard l(m_);
        script = frameScript_;
    }
    if (!script) return Error("no frames scripted");
    return script(r, time_.elapsed());
}

bool Screen::higherIntegrityAt(int32_t x, int32_t y) {
    std::lock_guard l(m_);
    // Counted even when no elevated area is set.
    ++integrityQueries_;
    if (!elevatedArea_) return false;
    const auto& a = *elevatedArea_;
    // Half-open on both axes: left 10 with width 5 takes in x from 10 to 14, and a zero width or
    // height matches nothing.
    return x >= a.left && x < a.left + a.width && y >= a.top && y < a.top + a.height;
}

}  // namespace orvane::platform::fake

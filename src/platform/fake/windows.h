#pragma once
// The fake windows: kept in memory with their last paint, their messages
// delivered on the UI thread as the system would.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/fake/loop.h"
#include "platform/fake/pointer.h"
#include "platform/fake/screen.h"
#include "platform/windows.h"

namespace orvane::platform::fake {

struct FakeWindow {
    WindowKind kind;
    std::string title;
    int32_t x, y, width, height;
    Shapes lastPaint;
    int paints = 0;
};

class Windows final : public platform::Windows {
public:
    Windows(Loop& loop, Screen& screen, Pointer& pointer) : loop_(loop), screen_(screen), pointer_(pointer) {}

    // ---- knobs ----
    void failWindows(bool fail);
    void failClassRegistration(std::optional<std::string> text);

    // ---- what happened ----
    std::map<WindowHandle, FakeWindow> all();
    std::optional<FakeWindow> window(WindowKind kind);
    WindowHandle captured();

    // ---- the user, on the UI thread ----
    void windowMessage(WindowKind kind, uint32_t msg, uint64_t wParam, int64_t lParam);

    // ---- the role ----
    Status prepareWindows(WindowSink* sink) override;
    WindowHandle createWindow(WindowKind kind, const std::string& title, int32_t x, int32_t y,
                              int32_t width, int32_t height) override;
    void destroyWindow(WindowHandle w) override;
    void invalidate(WindowHandle w) override;
    void setForeground(WindowHandle w) override;
    void setCapture(WindowHandle w) override;
    void releaseCapture() override;
    void paint(WindowHandle w, const Shapes& shapes) override;
    std::optional<ScreenPoint> pointerPosition() override;
    Result<uint32_t> readPixelBeneath(WindowHandle w, int32_t x, int32_t y) override;
    // From the screen's scripted frames, as they are now (not counted as a grab).
    Result<vision::Image> grabBeneath(WindowHandle w, ScreenRect r) override;

private:
    Loop& loop_;
    Screen& screen_;
    Pointer& pointer_;
    std::mutex m_;
    std::optional<std::string> classFailure_;
    bool failWindows_ = false;
    WindowSink* windowSink_ = nullptr;
    WindowHandle nextWindow_ = 1, captured_ = 0;
    std::map<WindowHandle, FakeWindow> windows_;
};

}  // namespace orvane::platform::fake

#pragma once
// The overlay and the indicator on X11: override-redirect windows with Xft
// text (surface.h), their events turned into window messages, on the UI
// thread's connection.
#include "platform/x11/xlib.h"

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/windows.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/surface.h"
#include "platform/x11/xhandle.h"

namespace orvane::x11 {

class Windows final : public platform::Windows {
public:
    Windows(Display* d, KeyboardMap& keys) : d_(d), keys_(keys) {}
    ~Windows() override;
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    Status prepareWindows(platform::WindowSink* sink) override;
    platform::WindowHandle createWindow(platform::WindowKind kind, const std::string& title, int32_t x,
                                        int32_t y, int32_t width, int32_t height) override;
    void destroyWindow(platform::WindowHandle w) override;
    void invalidate(platform::WindowHandle w) override;
    void setForeground(platform::WindowHandle w) override;
    void setCapture(platform::WindowHandle w) override;
    void releaseCapture() override;
    void paint(platform::WindowHandle w, const platform::Shapes& shapes) override;
    std::optional<platform::ScreenPoint> pointerPosition() override;
    Result<uint32_t> readPixelBeneath(platform::WindowHandle w, int32_t x, int32_t y) override;
    Result<vision::Image> grabBeneath(platform::WindowHandle w, platform::ScreenRect r) override;

    // The loop: an event for one of these windows (false: not theirs), the
    // repaints asked for since the last turn, and whether any are.
    bool onEvent(XEvent& e);
    void paintInvalidated();
    bool repaintsWaiting() const { return !invalidated_.empty(); }

    // For tests: whether a window is shown through a compositor's blending.
    bool composited(platform::WindowHandle w) const;

private:
    void onButton(Surface& s, const XButtonEvent& e);
    void onMotion(Surface& s, XEvent& e);
    void onKey(Surface& s, const XKeyEvent& e);
    void deliver(Surface& s, uint32_t msg, uint64_t wParam, int64_t lParam);
    Surface* find(platform::WindowHandle w) const;

    Display* d_;
    KeyboardMap& keys_;
    UniqueFont font_;
    platform::WindowSink* windowSink_ = nullptr;
    std::map<::Window, std::unique_ptr<Surface>> surfaces_;
    std::set<::Window> invalidated_;
    ::Window captured_ = None;
};

}  // namespace orvane::x11

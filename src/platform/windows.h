#pragma once
// The agent's own windows, the overlay and the recording indicator, and what
// they paint. The UI thread only; the sink is called there.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/vision/image.h"
#include "platform/screen.h"

namespace orvane::platform {

using WindowHandle = uint64_t;  // 0 = none

// What a window shows, computed by the agent, drawn by the backend in order.
struct Shape {
    enum class Kind { FillRect, Ellipse, Text };
    Kind kind = Kind::FillRect;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // FillRect, Ellipse
    int32_t x = 0, y = 0;                              // Text
    uint32_t color = 0;                                // fill or text colour, 0x00BBGGRR
    std::string text;                                  // UTF-8
};
using Shapes = std::vector<Shape>;

enum class WindowKind {
    Overlay,    // translucent (145/255), topmost, takes mouse and keyboard
    Indicator,  // nearly opaque (238/255), topmost, click-through
};

// Window messages delivered to the agent: WM_PAINT, WM_KEYDOWN, WM_CLOSE,
// WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED, WM_RBUTTONDOWN,
// WM_MBUTTONDOWN
// with Windows' wParam/lParam packing. The backend tells which kind of window
// the message is for, also during createWindow (the first paint comes before
// createWindow returns). Returns true when handled; otherwise the backend
// applies its default handling.
class WindowSink {
public:
    virtual ~WindowSink() = default;
    virtual bool onWindowMessage(WindowKind kind, WindowHandle w, uint32_t msg, uint64_t wParam,
                                 int64_t lParam) = 0;
};

class Windows {
public:
    virtual ~Windows() = default;
    // Makes the desktop ready to create windows and routes their messages to
    // `sink`: registers the window class (Windows), opens the font the
    // windows draw with (X11). Error: the platform's text.
    virtual Status prepareWindows(WindowSink* sink) = 0;
    virtual WindowHandle createWindow(WindowKind kind, const std::string& title, int32_t x,
                                      int32_t y, int32_t width, int32_t height) = 0;
    virtual void destroyWindow(WindowHandle w) = 0;
    virtual void invalidate(WindowHandle w) = 0;
    virtual void setForeground(WindowHandle w) = 0;
    virtual void setCapture(WindowHandle w) = 0;
    virtual void releaseCapture() = 0;
    // Called by the agent while handling WM_PAINT of w.
    virtual void paint(WindowHandle w, const Shapes& shapes) = 0;
    // Where the pointer is now; nothing when the platform cannot say.
    virtual std::optional<ScreenPoint> pointerPosition() = 0;
    // While the overlay w is open: the colour at screen point (x, y) as it
    // shows beneath w, as 0x00BBGGRR. Error: the platform's text.
    virtual Result<uint32_t> readPixelBeneath(WindowHandle w, int32_t x, int32_t y) = 0;
    // While the overlay w is open: the pixels of the screen rectangle r as
    // they show beneath w (from the copy taken before it opened), for a
    // picture cut on the overlay. Error: the platform's text.
    virtual Result<vision::Image> grabBeneath(WindowHandle /*w*/, ScreenRect /*r*/) {
        return Error("this desktop keeps no copy of the screen");
    }
};

}  // namespace orvane::platform

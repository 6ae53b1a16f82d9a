#pragma once
// The Linux desktop (X11) behind the agent's seam. The agent's thread rules
// hold here as on Windows: one thread, the UI thread, owns the X connection
// and makes every call except post(), the injection calls (a connection of
// their own), readPixel() (another connection of its own) and bounds() (a
// copy kept up to date from RandR events).
//
// The UI loop: X events are drained, windows marked for repainting get their
// WM_PAINT, posted messages run, then the thread sleeps in poll() on the X
// connection and an eventfd that post() writes to.
#include "platform/x11/xlib.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/desktop.h"
#include "platform/posix/unique_fd.h"
#include "platform/x11/grab.h"
#include "platform/x11/capture.h"
#include "platform/x11/hotkey.h"
#include "platform/x11/injector.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/pixel.h"
#include "platform/x11/surface.h"
#include "platform/x11/xhandle.h"

namespace orvane::x11 {

class X11Desktop final : public platform::AllRoles {
public:
    // Connects to `displayName` (DISPLAY when empty). Errors name what the
    // server lacks.
    static Result<std::unique_ptr<X11Desktop>> open(const std::string& displayName = {});
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    void setDpiAwareness() override {}  // X root coordinates are device pixels already
    bool acquireSingleInstance() override;
    fsx::Path appPath() override;
    bool autoStartEnabled() override;
    Status setAutoStart(bool on) override;

    void bindUiThread() override;
    void post(uint32_t message, uint64_t wParam = 0) override;
    void run(const std::function<bool(uint32_t, uint64_t)>& onMessage) override;

    Status registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) override;
    void unregisterHotkey(uint64_t id) override;
    Status registerOverlayKeys() override;
    void unregisterOverlayKeys() override;

    void setInputSink(platform::InputSink* sink) override;
    platform::HookInstall installMouseHook() override;
    platform::HookInstall installKeyboardHook() override;
    void removeMouseHook() override;
    void removeKeyboardHook() override;

    Status prepareWindows(platform::WindowSink* sink) override;
    platform::WindowHandle createWindow(platform::WindowKind kind, const std::string& title,
                                        int32_t x, int32_t y, int32_t width,
                                        int32_t height) override;
    void destroyWindow(platform::WindowHandle w) override;
    void invalidate(platform::WindowHandle w) override;
    void setForeground(platform::WindowHandle w) override;
    void setCapture(platform::WindowHandle w) override;
    void releaseCapture() override;
    void paint(platform::WindowHandle w, const platform::Shapes& shapes) override;
    platform::ScreenRect bounds() override;  // any thread
    std::optional<platform::ScreenPoint> pointerPosition() override;
    Result<uint32_t> readPixelBeneath(platform::WindowHandle w, int32_t x, int32_t y) override;
    Result<uint32_t> readPixel(int32_t x, int32_t y) override;  // any thread
    Result<vision::Image> grab(platform::ScreenRect r) override;  // any thread
    std::string sessionWarning() override;

    Status setCursor(int32_t x, int32_t y) override;
    Status sendKey(uint16_t vk, bool up) override;
    Status sendMouse(uint32_t flags, uint32_t data) override;
    Status typeChar(char32_t c, std::u32string_view next) override;
    void endTyping() override;
    std::chrono::milliseconds doubleClickTime() override;
    std::unique_ptr<platform::StopSignal> makeStopSignal() override;
    uint32_t heldModifiers() override;
    void raisePlaybackPriority() override;

    // For tests: whether a window is shown through a compositor's blending.
    bool composited(platform::WindowHandle w) const;

private:
    struct Extensions {
        int xiOpcode = 0;
        int randrEventBase = 0;
    };
    X11Desktop(UniqueDisplay d, std::unique_ptr<x11::Injector> injector,
               std::unique_ptr<PixelReader> pixels, Extensions ext, posix::UniqueFd wake);

    void drainEvents();
    void dispatch(XEvent& e);
    bool dispatchKeyboardState(XEvent& e);
    bool dispatchHotkey(const XKeyEvent& e);
    void onSurfaceEvent(Surface& s, XEvent& e);
    void onButton(Surface& s, const XButtonEvent& e);
    void onMotion(Surface& s, XEvent& e);
    void onKey(Surface& s, const XKeyEvent& e);
    void deliver(Surface& s, uint32_t msg, uint64_t wParam, int64_t lParam);
    void paintInvalidated();
    bool runPosted(const std::function<bool(uint32_t, uint64_t)>& onMessage);
    void waitForWork();
    void updateScreen();
    Surface* find(platform::WindowHandle w) const;

    UniqueDisplay d_;  // first: closed after everything that uses it
    std::unique_ptr<x11::Injector> injector_;
    std::unique_ptr<PixelReader> pixels_;
    // Opened at the first grab (a connection of its own, see grab.h): most
    // macros never look for a picture.
    std::mutex grabOpen_;
    std::unique_ptr<ScreenGrab> grab_;
    Extensions ext_;
    KeyboardMap keys_;
    Capture capture_;
    std::map<uint64_t, std::unique_ptr<Hotkey>> hotkeys_;  // by WM_HOTKEY id
    Hotkey enter_, escape_;  // while the overlay is open
    UniqueFont font_;
    platform::WindowSink* windowSink_ = nullptr;
    std::map<::Window, std::unique_ptr<Surface>> surfaces_;
    std::set<::Window> invalidated_;
    ::Window captured_ = None;
    posix::UniqueFd instanceLock_;

    posix::UniqueFd wake_;  // eventfd: post() -> run()
    std::mutex postMutex_;
    bool bound_ = false;
    std::deque<std::pair<uint32_t, uint64_t>> posted_;

    mutable std::mutex screenMutex_;
    platform::ScreenRect screen_;
};

}  // namespace orvane::x11

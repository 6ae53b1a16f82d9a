#pragma once
// The real Windows desktop: hooks, F8, SendInput, the layered overlay and
// indicator windows, the Run value, the single-instance mutex. Thin on
// purpose: the portable agent decides, this makes the calls.
//
// Create it on the thread that will run the agent's UI loop, and destroy it
// there (it owns that thread's hooks and windows).
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "platform/desktop.h"
#include "platform/win32/handles.h"
#include "platform/win32/grab.h"
#include "platform/win32/pixel.h"

namespace orvane::win32 {

class Win32Desktop final : public platform::AllRoles {
public:
    Win32Desktop();
    ~Win32Desktop() override;
    Win32Desktop(const Win32Desktop&) = delete;
    Win32Desktop& operator=(const Win32Desktop&) = delete;

    void setDpiAwareness() override;
    bool acquireSingleInstance() override;
    fsx::Path appPath() override;
    bool autoStartEnabled() override;
    Status setAutoStart(bool on) override;

    void bindUiThread() override;
    void post(uint32_t message, uint64_t wParam) override;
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
    bool startRawInputWatch() override;
    void stopRawInputWatch() override;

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
    platform::ScreenRect bounds() override;
    std::optional<platform::ScreenPoint> pointerPosition() override;
    Result<uint32_t> readPixelBeneath(platform::WindowHandle w, int32_t x, int32_t y) override;
    Result<uint32_t> readPixel(int32_t x, int32_t y) override;
    Result<vision::Image> grab(platform::ScreenRect r) override;
    bool higherIntegrityAt(int32_t x, int32_t y) override;

    Status setCursor(int32_t x, int32_t y) override;
    Status sendKey(uint16_t vk, bool up) override;
    Status sendMouse(uint32_t flags, uint32_t data) override;
    Status typeChar(char32_t c, std::u32string_view next) override;
    std::chrono::milliseconds doubleClickTime() override;
    std::unique_ptr<platform::StopSignal> makeStopSignal() override;
    uint32_t heldModifiers() override;
    void raisePlaybackPriority() override;

    // Window procedure plumbing (windows.cpp).
    void noteWindow(HWND w, platform::WindowKind kind);
    void forgetWindow(HWND w);
    bool deliver(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    std::atomic<DWORD> uiThreadId_{0};
    UniqueHandle instanceMutex_;
    UniqueHook mouseHook_, keyboardHook_;
    std::set<int> hotkeys_;  // ids registered with RegisterHotKey
    ATOM windowClass_ = 0;
    ATOM rawClass_ = 0;
    UniqueWindow rawWindow_;  // the raw-input watch's message-only window
    platform::WindowSink* windowSink_ = nullptr;
    // Windows this desktop created (owned) and the kind of each live window,
    // known from WM_NCCREATE on, so the first paint already finds it.
    std::map<HWND, UniqueWindow> windows_;
    std::map<HWND, platform::WindowKind> kinds_;
    // The screen as it was before each overlay opened, by overlay.
    std::map<HWND, std::unique_ptr<ScreenCopy>> beneath_;
    ScreenGrab grab_;  // picture waits' captures, any thread
};

// The sink the hooks and the raw-input watch deliver to (set by setInputSink).
platform::InputSink* currentInputSink();

// Asks Windows to keep honouring the process's timer precision while it has
// no visible window (no effect where the call does not exist).
void keepTimerResolution();

// A StopSignal on a manual-reset event and a high-resolution waitable timer.
std::unique_ptr<platform::StopSignal> makeWaitableStopSignal();

}  // namespace orvane::win32

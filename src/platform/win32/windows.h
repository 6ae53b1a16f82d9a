#pragma once
// The overlay and the indicator on Windows: one window class, layered
// popups painted with GDI, on the UI thread.
#include <windows.h>

#include <map>
#include <memory>

#include "platform/win32/handles.h"
#include "platform/win32/pixel.h"
#include "platform/windows.h"

namespace orvane::win32 {

class Windows final : public platform::Windows {
public:
    Windows() = default;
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

    // Window procedure plumbing.
    void noteWindow(HWND w, platform::WindowKind kind);
    void forgetWindow(HWND w);
    bool deliver(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    ATOM windowClass_ = 0;
    platform::WindowSink* windowSink_ = nullptr;
    // Windows this role created (owned) and the kind of each live window,
    // known from WM_NCCREATE on, so the first paint already finds it.
    std::map<HWND, UniqueWindow> windows_;
    std::map<HWND, platform::WindowKind> kinds_;
    // The screen as it was before each overlay opened, by overlay.
    std::map<HWND, std::unique_ptr<ScreenCopy>> beneath_;
};

}  // namespace orvane::win32

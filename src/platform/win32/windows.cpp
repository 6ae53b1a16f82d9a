// The overlay and indicator windows: one class, layered popups, GDI painting
// of the shapes the agent computes, and a window procedure that only hands
// messages on.
#include <windows.h>

#include "platform/win32/error_text.h"
#include "platform/win32/grab.h"
#include "platform/win32/windows.h"

namespace orvane::win32 {

namespace {

constexpr wchar_t kClassName[] = L"OrvaneOverlayClassV2";
constexpr DWORD kStyle = WS_POPUP | WS_VISIBLE;
constexpr DWORD kOverlayExStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
constexpr DWORD kIndicatorExStyle = kOverlayExStyle | WS_EX_TRANSPARENT;
constexpr BYTE kOverlayAlpha = 145, kIndicatorAlpha = 238;

// Travels through CreateWindowExW's creation data to WM_NCCREATE.
struct Creation {
    Windows* windows;
    platform::WindowKind kind;
};

platform::WindowHandle handleOf(HWND w) {
    return static_cast<platform::WindowHandle>(reinterpret_cast<uintptr_t>(w));
}

HWND hwndOf(platform::WindowHandle w) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(w)); }

// The messages the agent's overlay handler knows; the rest get the default.
bool forAgent(UINT msg) {
    switch (msg) {
    case WM_PAINT:
    case WM_KEYDOWN:
    case WM_CLOSE:
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: return true;
    default: return false;
    }
}

LRESULT CALLBACK windowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        const auto* creation = static_cast<const Creation*>(create->lpCreateParams);
        if (creation) {
            SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->windows));
            creation->windows->noteWindow(w, creation->kind);
        }
    }
    auto* windows = reinterpret_cast<Windows*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (windows) {
        if (msg == WM_NCDESTROY) {
            windows->forgetWindow(w);
            SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        } else if (windows->deliver(w, msg, wParam, lParam)) {
            return 0;
        }
    }
    return DefWindowProcW(w, msg, wParam, lParam);
}

void fillRect(HDC dc, const platform::Shape& s) {
    RECT r{s.left, s.top, s.right, s.bottom};
    UniqueGdiObject brush(CreateSolidBrush(s.color));
    FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
}

void ellipse(HDC dc, const platform::Shape& s) {
    UniqueGdiObject brush(CreateSolidBrush(s.color));
    SelectedObject selected(dc, brush.get());  // the default pen draws the outline
    Ellipse(dc, s.left, s.top, s.right, s.bottom);
}

void text(HDC dc, const platform::Shape& s) {
    const std::wstring w = Wide(s.text);
    if (w.empty()) return;
    SetTextColor(dc, s.color);
    TextOutW(dc, s.x, s.y, w.data(), static_cast<int>(w.size()));  // default font
}

}  // namespace

Windows::~Windows() {
    // Destroying a window re-enters the window procedure (WM_NCDESTROY), which
    // looks into the maps: take each window out before it goes.
    while (!windows_.empty()) windows_.extract(windows_.begin());
    if (windowClass_) UnregisterClassW(MAKEINTATOM(windowClass_), GetModuleHandleW(nullptr));
}

Status Windows::prepareWindows(platform::WindowSink* sink) {
    if (!windowClass_) {
        WNDCLASSEXW wndClass{};
        wndClass.cbSize = sizeof wndClass;
        wndClass.lpfnWndProc = windowProc;
        wndClass.hInstance = GetModuleHandleW(nullptr);
        wndClass.lpszClassName = kClassName;
        // No cursor: the pointer keeps its shape. No background brush: both
        // windows paint their whole client area themselves.
        windowClass_ = RegisterClassExW(&wndClass);
        if (!windowClass_) return Error(LastErrorText());
    }
    windowSink_ = sink;
    return std::nullopt;
}

platform::WindowHandle Windows::createWindow(platform::WindowKind kind,
                                                  const std::string& title, int32_t x, int32_t y,
                                                  int32_t width, int32_t height) {
    const bool indicator = kind == platform::WindowKind::Indicator;
    // Taken before the window covers the screen (a failed copy only means
    // that no colour can be picked on this overlay).
    auto copy = indicator ? nullptr : ScreenCopy::take(x, y, width, height);
    Creation creation{this, kind};
    HWND w = CreateWindowExW(indicator ? kIndicatorExStyle : kOverlayExStyle, kClassName,
                             Wide(title).c_str(), kStyle, x, y, width, height, nullptr, nullptr,
                             GetModuleHandleW(nullptr), &creation);
    if (!w) return 0;
    windows_.emplace(w, UniqueWindow(w));
    if (copy) beneath_[w] = std::move(copy);
    SetLayeredWindowAttributes(w, 0, indicator ? kIndicatorAlpha : kOverlayAlpha, LWA_ALPHA);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);  // the first paint, while the agent already knows the window
    return handleOf(w);
}

void Windows::destroyWindow(platform::WindowHandle w) {
    // Taken out of the map before it goes: destruction re-enters forgetWindow.
    windows_.extract(hwndOf(w));
    beneath_.erase(hwndOf(w));
}

Result<uint32_t> Windows::readPixelBeneath(platform::WindowHandle w, int32_t x, int32_t y) {
    auto it = beneath_.find(hwndOf(w));
    if (it == beneath_.end()) return Error("no copy of the screen beneath this window");
    return it->second->pixel(x, y);
}

Result<vision::Image> Windows::grabBeneath(platform::WindowHandle w, platform::ScreenRect r) {
    auto it = beneath_.find(hwndOf(w));
    if (it == beneath_.end()) return Error("no copy of the screen beneath this window");
    const ScreenCopy& copy = *it->second;
    return copyFrom(copy.dc(), r.left - copy.left(), r.top - copy.top(), r.width, r.height);
}

void Windows::invalidate(platform::WindowHandle w) { InvalidateRect(hwndOf(w), nullptr, TRUE); }
void Windows::setForeground(platform::WindowHandle w) { SetForegroundWindow(hwndOf(w)); }
void Windows::setCapture(platform::WindowHandle w) { SetCapture(hwndOf(w)); }
void Windows::releaseCapture() { ReleaseCapture(); }

void Windows::paint(platform::WindowHandle w, const platform::Shapes& shapes) {
    PaintScope scope(hwndOf(w));
    const HDC dc = scope.dc();
    if (!dc) return;
    SetBkMode(dc, TRANSPARENT);
    for (const auto& s : shapes) {
        switch (s.kind) {
        case platform::Shape::Kind::FillRect: fillRect(dc, s); break;
        case platform::Shape::Kind::Ellipse: ellipse(dc, s); break;
        case platform::Shape::Kind::Text: text(dc, s); break;
        }
    }
}

std::optional<platform::ScreenPoint> Windows::pointerPosition() {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;  // fails on a desktop without input (locked)
    return platform::ScreenPoint{p.x, p.y};
}

void Windows::noteWindow(HWND w, platform::WindowKind kind) { kinds_[w] = kind; }

void Windows::forgetWindow(HWND w) {
    kinds_.erase(w);
    // Destroyed by someone else (e.g. the default handling of a close
    // request): the handle is no longer ours to destroy.
    if (auto it = windows_.find(w); it != windows_.end()) {
        it->second.release();
        windows_.erase(it);
    }
}

bool Windows::deliver(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!windowSink_ || !forAgent(msg)) return false;
    const auto it = kinds_.find(w);
    if (it == kinds_.end()) return false;
    try {
        return windowSink_->onWindowMessage(it->second, handleOf(w), msg,
                                            static_cast<uint64_t>(wParam),
                                            static_cast<int64_t>(lParam));
    } catch (...) {
        return false;
    }
}

}  // namespace orvane::win32

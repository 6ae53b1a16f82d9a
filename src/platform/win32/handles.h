#pragma once
// One move-only owner per kind of Win32 handle. Each kind knows its own "no
// handle" value and its closer; copying is impossible, so nothing is ever
// closed twice.
#include <windows.h>

#include <utility>

namespace orvane::win32 {

template <class Traits>
class Unique {
public:
    using Type = typename Traits::Type;

    Unique() = default;
    explicit Unique(Type h) : h_(h) {}
    ~Unique() { reset(); }
    Unique(Unique&& other) noexcept : h_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;

    Type get() const { return h_; }
    explicit operator bool() const { return h_ != Traits::none(); }
    Type release() { return std::exchange(h_, Traits::none()); }
    void reset(Type h = Traits::none()) {
        Type old = std::exchange(h_, h);
        if (old != Traits::none()) Traits::close(old);
    }

private:
    Type h_ = Traits::none();
};

struct KernelHandleTraits {  // mutexes, events, waitable timers
    using Type = HANDLE;
    static Type none() { return nullptr; }
    static void close(Type h) { CloseHandle(h); }
};
struct HookTraits {
    using Type = HHOOK;
    static Type none() { return nullptr; }
    static void close(Type h) { UnhookWindowsHookEx(h); }
};
struct WindowTraits {
    using Type = HWND;
    static Type none() { return nullptr; }
    static void close(Type h) { DestroyWindow(h); }
};
struct RegKeyTraits {
    using Type = HKEY;
    static Type none() { return nullptr; }
    static void close(Type h) { RegCloseKey(h); }
};
struct GdiObjectTraits {  // brushes
    using Type = HGDIOBJ;
    static Type none() { return nullptr; }
    static void close(Type h) { DeleteObject(h); }
};
struct CoTaskMemTraits {  // strings the shell allocates
    using Type = wchar_t*;
    static Type none() { return nullptr; }
    static void close(Type p);
};

using UniqueHandle = Unique<KernelHandleTraits>;
using UniqueHook = Unique<HookTraits>;
using UniqueWindow = Unique<WindowTraits>;
using UniqueKey = Unique<RegKeyTraits>;
using UniqueGdiObject = Unique<GdiObjectTraits>;
using UniqueCoTaskString = Unique<CoTaskMemTraits>;

// Selects an object into a device context and puts the previous one back, so
// the object can be deleted after this scope (a selected object must not be).
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// BeginPaint ... EndPaint; dc() is null when BeginPaint gave no device context
// (then EndPaint is not called).
class PaintScope {
public:
    explicit PaintScope(HWND w) : w_(w), dc_(BeginPaint(w, &ps_)) {}
    ~PaintScope() {
        if (dc_) EndPaint(w_, &ps_);
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return dc_; }

private:
    HWND w_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

}  // namespace orvane::win32

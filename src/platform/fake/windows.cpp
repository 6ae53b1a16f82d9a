/*
 * Keeps the agent's windows in a map by handle and reports messages to the sink given to
 * prepareWindows(), which must come before createWindow(). User messages and repaints are queued
 * on the loop, while the first paint is delivered directly during creation. The sink is called
 * with the mutex released, because its handlers may call back into methods that lock it.
 */
#include "platform/fake/windows.h"

#include "platform/input_codes.h"

namespace orvane::platform::fake {

void Windows::failWindows(bool fail) { std::lock_guard l(m_); failWindows_ = fail; }
void Windows::failClassRegistration(std::optional<std::string> t) { std::lock_guard l(m_); classFailure_ = std::move(t); }
std::map<WindowHandle, FakeWindow> Windows::all() { std::lock_guard l(m_); return windows_; }

std::optional<FakeWindow> Windows::window(WindowKind kind) {
    std::lock_guard l(m_);
    for (auto& [h, w] : windows_)
        if (w.kind == kind) return w;
    return std::nullopt;
}

WindowHandle Windows::captured() { std::lock_guard l(m_); return captured_; }

void Windows::windowMessage(WindowKind kind, uint32_t msg, uint64_t wParam, int64_t lParam) {
    // The handle is looked up when the task runs, so the message goes to the window that exists
    // then, or nowhere if there is none.
    loop_.enqueue([this, kind, msg, wParam, lParam] {
        WindowHandle h = 0;
        {
            std::lock_guard l(m_);
            // Runs through without stopping, so among several windows of a kind the highest
            // handle, the newest, gets the message. window() returns the lowest instead.
            for (auto& [handle, w] : windows_)
                if (w.kind == kind) h = handle;
        }
        if (h && windowSink_) windowSink_->onWindowMessage(kind, h, msg, wParam, lParam);
    });
}

Status Windows::prepareWindows(WindowSink* sink) {
    std::lock_guard l(m_);
    // A scripted failure returns before the sink is stored, so without an earlier successful call
    // createWindow() then answers 0.
    if (classFailure_) return Error(*classFailure_);
    windowSink_ = sink;
    return std::nullopt;
}

WindowHandle Windows::createWindow(WindowKind kind, const std::string& title, int32_t x, int32_t y,
                                   int32_t width, int32_t height) {
    WindowHandle h;
    WindowSink* sink;
    {
        std::lock_guard l(m_);
        // 0 stands for failure, which is why handles are counted from 1.
        if (failWindows_ || !windowSink_) return 0;
        h = nextWindow_++;
        windows_[h] = FakeWindow{kind, title, x, y, width, height, {}, 0};
        sink = windowSink_;
    }
    // The window is already in the map, so a paint() made by the handler is kept and counted.
    sink->onWindowMessage(kind, h, wm::Paint, 0, 0);  // the first paint, before creation returns
    return h;
}

void Windows::destroyWindow(WindowHandle w) {
    std::lock_guard l(m_);
    windows_.erase(w);
    if (captured_ == w) captured_ = 0;
}

void Windows::invalidate(WindowHandle w) {
    loop_.enqueue([this, w] {
        std::optional<WindowKind> kind;
        {
            std::lock_guard l(m_);
            // A window destroyed between the request and this task leaves the kind empty, and no
            // paint is sent.
            if (auto it = windows_.find(w); it != windows_.end()) kind = it->second.kind;
        }
        if (kind && windowSink_) windowSink_->onWindowMessage(*kind, w, wm::Paint, 0, 0);
    });
}

void Windows::setForeground(WindowHandle) {}
void Windows::setCapture(WindowHandle w) { std::lock_guard l(m_); captured_ = w; }
void Windows::releaseCapture() { std::lock_guard l(m_); captured_ = 0; }

void Windows::paint(WindowHandle w, const Shapes& shapes) {
    std::lock_guard l(m_);
    // Painting an unknown or destroyed handle does nothing.
    if (auto it = windows_.find(w); it != windows_.end()) {
        it->second.lastPaint = shapes;
        it->second.paints++;
    }
}

std::optional<ScreenPoint> Windows::pointerPosition() { return pointer_.known(); }

// Beneath an open window only; no window at all reads the screen itself.
Result<uint32_t> Windows::readPixelBeneath(WindowHandle w, int32_t x, int32_t y) {
    // Goes through the counted read, so it appears in pixelReads(); a read beneath an open window
    // does not.
    if (!w) return screen_.readPixel(x, y);
    {
        std::lock_guard l(m_);
        if (!windows_.count(w)) return Error("Invalid window handle.");
    }
    return screen_.beneath(x, y);
}

Result<vision::Image> Windows::grabBeneath(WindowHandle w, ScreenRect r) {
    {
        std::lock_guard l(m_);
        // Handle 0 has no special case here and fails like any other unknown handle.
        if (!windows_.count(w)) return Error("Invalid window handle.");
    }
    return screen_.frameBeneath(r);
}

}  // namespace orvane::platform::fake

// The agent's windows on X11: their events as window messages, their paint,
// the pointer's capture.
#include "platform/x11/windows.h"

#include <utility>

#include "platform/x11/translate.h"

namespace orvane::x11 {

namespace {

// Nanum first: the overlay's texts are Korean.
constexpr const char* fontPattern =
    "NanumGothic,NanumBarunGothic,Noto Sans CJK KR,sans-serif:pixelsize=16:weight=bold:lang=ko";

}  // namespace

// The display belongs to the caller and must outlive this object. Surfaces are dropped here while
// the display and the font they were created with still exist, and the sync makes the server
// process what is queued before the destructor returns.
Windows::~Windows() {
    if (captured_) XUngrabPointer(d_, CurrentTime);
    surfaces_.clear();
    XSync(d_, False);
}

// True means the event was for one of these windows, even when its type is ignored here, so the
// loop can tell it apart from other windows' events.
bool Windows::onEvent(XEvent& e) {
    Surface* found = find(e.xany.window);
    if (!found) return false;
    Surface& s = *found;
    switch (e.type) {
    case Expose:
        // `count` is how many more Expose events follow in the same series: three uncovered
        // rectangles arrive as 2, 1, 0 and lead to one present.
        if (e.xexpose.count == 0) s.present();
        break;
    case MapNotify: s.onMapped(); break;
    case ButtonPress:
    case ButtonRelease: onButton(s, e.xbutton); break;
    case MotionNotify: onMotion(s, e); break;
    case KeyPress: onKey(s, e.xkey); break;
    default: break;
    }
    return true;
}

void Windows::onButton(Surface& s, const XButtonEvent& e) {
    const bool press = e.type == ButtonPress;
    const uint32_t msg = windowButtonMessage(static_cast<int>(e.button), press);
    if (!msg) return;
    // X reports the state before the event, Windows the state after it.
    unsigned int state = e.state;
    // The button masks are consecutive bits, so button 3 gives Button1Mask << 2, which is
    // Button3Mask. A left press with nothing held turns state 0 into Button1Mask, and its release
    // clears that bit again. The core state has no bits for buttons above 5.
    if (e.button >= 1 && e.button <= 5) {
        const unsigned int bit = Button1Mask << (e.button - 1);
        state = press ? state | bit : state & ~bit;
    }
    deliver(s, msg, mouseKeyFlags(state), packPoint(e.x, e.y));
}

// Only the newest of the motions already queued matters, as Windows merges
// WM_MOUSEMOVE.
void Windows::onMotion(Surface& s, XEvent& e) {
    XEvent latest = e;
    // Each call takes one queued motion of this window without waiting. When none is left,
    // `latest` keeps the last one taken, or `e` itself.
    while (XCheckTypedWindowEvent(d_, s.id(), MotionNotify, &latest)) {}
    const XMotionEvent& m = latest.xmotion;
    deliver(s, wm::MouseMove, mouseKeyFlags(m.state), packPoint(m.x, m.y));
}

void Windows::onKey(Surface& s, const XKeyEvent& e) {
    if (const uint16_t vk = keys_.vkForKeycode(e.keycode)) deliver(s, wm::KeyDown, vk, 1);
}

// The sink may destroy the window: nothing of `s` is used after the call.
void Windows::deliver(Surface& s, uint32_t msg, uint64_t wParam, int64_t lParam) {
    if (windowSink_) windowSink_->onWindowMessage(s.kind(), s.id(), msg, wParam, lParam);
}

void Windows::paintInvalidated() {
    // The set is emptied before any delivery, so a window invalidated again while it paints waits
    // for the next turn instead of changing the set being walked. Each handle is looked up afresh
    // because an earlier paint may have destroyed that window.
    const auto batch = std::exchange(invalidated_, {});
    for (::Window w : batch)
        if (Surface* s = find(w)) deliver(*s, wm::Paint, 0, 0);
}

std::optional<platform::ScreenPoint> Windows::pointerPosition() {
    ::Window root = None, child = None;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    // False: the pointer is on another screen of this display.
    if (!XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rootX, &rootY, &winX,
                       &winY, &mask))
        return std::nullopt;
    return platform::ScreenPoint{rootX, rootY};
}

Result<uint32_t> Windows::readPixelBeneath(platform::WindowHandle w, int32_t x, int32_t y) {
    Surface* s = find(w);
    if (!s) return Error("no such window");
    return s->pixelBeneath(x, y);
}

Result<vision::Image> Windows::grabBeneath(platform::WindowHandle w, platform::ScreenRect r) {
    Surface* s = find(w);
    if (!s) return Error("no such window");
    return s->grabBeneath(r);
}

// Must succeed before createWindow, which returns 0 without a sink. The font is opened once and
// kept; a later call only replaces the sink, and a missing font leaves the sink as it was.
Status Windows::prepareWindows(platform::WindowSink* sink) {
    if (!font_) font_ = UniqueFont(d_, XftFontOpenName(d_, DefaultScreen(d_), fontPattern));
    if (!font_) return Error("no font found for " + std::string(fontPattern));
    windowSink_ = sink;
    return std::nullopt;
}

platform::WindowHandle Windows::createWindow(platform::WindowKind kind, const std::string& title,
                                                int32_t x, int32_t y, int32_t width,
                                                int32_t height) {
    if (!windowSink_ || width <= 0 || height <= 0) return 0;
    auto surface = Surface::create(d_, font_.get(), kind, title, x, y, width, height);
    if (!surface) return 0;
    const ::Window id = surface->id();
    // Registered before the sink is called, because its paint() finds the surface through this
    // map.
    surfaces_[id] = std::move(surface);
    // The first paint lands in the content before the window shows.
    windowSink_->onWindowMessage(kind, id, wm::Paint, 0, 0);
    // Looked up again: the sink may have destroyed the window during that first paint.
    Surface* s = find(id);
    if (!s) return 0;
    s->map();
    XFlush(d_);
    return id;
}

// Synchronous, as on Windows: once this returns, other programs see the
// window gone (and the pointer free).
void Windows::destroyWindow(platform::WindowHandle w) {
    // Released first, so that `captured_` doesn't keep the id of a window that no longer exists.
    if (captured_ && captured_ == w) releaseCapture();
    invalidated_.erase(w);
    surfaces_.erase(w);
    XSync(d_, False);
}

void Windows::invalidate(platform::WindowHandle w) {
    // Only noted here; paintInvalidated delivers it. Repeated requests before that merge into one
    // Paint.
    if (find(w)) invalidated_.insert(w);
}

void Windows::setForeground(platform::WindowHandle w) {
    if (Surface* s = find(w)) s->wantKeyboard();
}

void Windows::setCapture(platform::WindowHandle w) {
    if (!find(w)) return;
    const unsigned int events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    // With owner_events False, pointer events are reported relative to `w` wherever the pointer
    // is. A refused grab, such as when another client holds the pointer, leaves `captured_`
    // unchanged.
    if (XGrabPointer(d_, w, False, events, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime) == GrabSuccess)
        captured_ = w;
}

void Windows::releaseCapture() {
    if (!captured_) return;
    XUngrabPointer(d_, CurrentTime);
    XSync(d_, False);
    captured_ = None;
}

void Windows::paint(platform::WindowHandle w, const platform::Shapes& shapes) {
    if (Surface* s = find(w)) {
        s->draw(shapes);
        XFlush(d_);
    }
}

Surface* Windows::find(platform::WindowHandle w) const {
    // Unknown handles, including 0, give nullptr, which callers treat as nothing to do or as an
    // error.
    auto it = surfaces_.find(static_cast<::Window>(w));
    return it == surfaces_.end() ? nullptr : it->second.get();
}

bool Windows::composited(platform::WindowHandle w) const {
    Surface* s = find(w);
    return s && s->translucentByCompositor();
}

}  // namespace orvane::x11

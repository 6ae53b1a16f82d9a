#include "platform/x11/x11_desktop.h"

#include "platform/x11/xlib.h"
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/thread_priority.h"
#include "platform/x11/translate.h"
#include "platform/x11/xerror.h"
#include "platform/xdg/session.h"

namespace orvane::x11 {

namespace {

// Nanum first: the overlay's texts are Korean.
constexpr const char* fontPattern =
    "NanumGothic,NanumBarunGothic,Noto Sans CJK KR,sans-serif:pixelsize=16:weight=bold:lang=ko";

Status checkXInput(Display* d, int& opcode) {
    int event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error))
        return Error("the X server has no XInput extension");
    int major = 2, minor = 2;
    if (XIQueryVersion(d, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
        return Error("the X server lacks XInput 2.2");
    return std::nullopt;
}

// The other extensions must be asked for their version before first use.
Status checkDrawing(Display* d, int& randrEventBase) {
    int event = 0, error = 0, major = 5, minor = 0;
    if (!XFixesQueryExtension(d, &event, &error) || !XFixesQueryVersion(d, &major, &minor) ||
        major < 2)
        return Error("the X server lacks XFIXES 2");
    major = 0, minor = 11;
    if (!XRenderQueryExtension(d, &event, &error) || !XRenderQueryVersion(d, &major, &minor) ||
        (major == 0 && minor < 10))
        return Error("the X server lacks RENDER 0.10");
    major = 1, minor = 5;
    if (!XRRQueryExtension(d, &randrEventBase, &error) || !XRRQueryVersion(d, &major, &minor))
        return Error("the X server has no RANDR extension");
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<X11Desktop>> X11Desktop::open(const std::string& displayName) {
    XInitThreads();
    installErrorHandler();
    const char* env = std::getenv("DISPLAY");
    const std::string name = displayName.empty() ? std::string(env ? env : "") : displayName;
    if (name.empty()) return Error("DISPLAY is not set: no X server to use");
    UniqueDisplay d(XOpenDisplay(name.c_str()));
    if (!d) return Error("cannot open display " + name);
    Extensions ext;
    if (auto err = checkXInput(d.get(), ext.xiOpcode)) return *err;
    if (auto err = checkDrawing(d.get(), ext.randrEventBase)) return *err;
    auto injector = x11::Injector::open(name);
    if (!injector) return injector.error();
    auto pixels = PixelReader::open(name);
    if (!pixels) return pixels.error();
    posix::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return Error(std::string("eventfd: ") + std::strerror(errno));
    return std::unique_ptr<X11Desktop>(
        new X11Desktop(std::move(d), std::move(injector.value()), std::move(pixels.value()), ext,
                       std::move(wake)));
}

X11Desktop::X11Desktop(UniqueDisplay d, std::unique_ptr<x11::Injector> injector,
                       std::unique_ptr<PixelReader> pixels, Extensions ext, posix::UniqueFd wake)
    : d_(std::move(d)), injector_(std::move(injector)), pixels_(std::move(pixels)), ext_(ext),
      keys_(d_.get()),
      capture_(d_.get(), ext.xiOpcode, keys_),
      enter_(d_.get(), keys_, XK_Return), escape_(d_.get(), keys_, XK_Escape),
      wake_(std::move(wake)) {
    Display* dpy = d_.get();
    // Held keys then repeat as presses without releases, so F8 held down is
    // told apart from F8 pressed again.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy, True, &supported);
    XRRSelectInput(dpy, DefaultRootWindow(dpy),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // Monitors that clients define (RANDR 1.5) change with no RandR event,
    // only with a ConfigureNotify of the root window.
    XSelectInput(dpy, DefaultRootWindow(dpy), StructureNotifyMask);
    updateScreen();
    XFlush(dpy);
}

X11Desktop::~X11Desktop() {
    capture_.setMouse(false);
    capture_.setKeyboard(false);
    hotkeys_.clear();
    unregisterOverlayKeys();
    if (captured_) XUngrabPointer(d_.get(), CurrentTime);
    surfaces_.clear();
    XSync(d_.get(), False);
}

bool X11Desktop::acquireSingleInstance() {
    bool taken = false;
    posix::UniqueFd lock = xdg::lockSingleInstance(taken);
    if (taken) return false;
    instanceLock_ = std::move(lock);
    return true;
}

fsx::Path X11Desktop::appPath() { return xdg::installedPath(); }
bool X11Desktop::autoStartEnabled() { return xdg::autostartEnabled(); }
Status X11Desktop::setAutoStart(bool on) { return xdg::setAutostart(on, xdg::installedPath()); }

void X11Desktop::bindUiThread() {
    std::lock_guard lock(postMutex_);
    bound_ = true;
}

void X11Desktop::post(uint32_t message, uint64_t wParam) {
    {
        std::lock_guard lock(postMutex_);
        if (!bound_) return;
        posted_.emplace_back(message, wParam);
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void X11Desktop::run(const std::function<bool(uint32_t, uint64_t)>& onMessage) {
    for (;;) {
        drainEvents();
        paintInvalidated();
        if (!runPosted(onMessage)) return;
        waitForWork();
    }
}

void X11Desktop::drainEvents() {
    while (XPending(d_.get())) {
        XEvent e;
        XNextEvent(d_.get(), &e);
        dispatch(e);
    }
    capture_.endBatch();
}

bool X11Desktop::runPosted(const std::function<bool(uint32_t, uint64_t)>& onMessage) {
    std::deque<std::pair<uint32_t, uint64_t>> batch;
    {
        std::lock_guard lock(postMutex_);
        batch.swap(posted_);
    }
    for (auto [message, wParam] : batch)
        if (!onMessage(message, wParam)) return false;
    return true;
}

// Load-bearing: Xlib may already hold events read during the handlers
// (every XSync reads), and poll() would not see those; XPending does.
void X11Desktop::waitForWork() {
    if (XPending(d_.get()) || !invalidated_.empty()) return;
    {
        std::lock_guard lock(postMutex_);
        if (!posted_.empty()) return;
    }
    pollfd fds[2] = {{ConnectionNumber(d_.get()), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0) return;
    uint64_t count = 0;
    if (fds[1].revents & POLLIN) [[maybe_unused]] ssize_t n = ::read(wake_.get(), &count, sizeof count);
}

void X11Desktop::dispatch(XEvent& e) {
    Display* dpy = d_.get();
    if (e.type == GenericEvent) {
        if (XGetEventData(dpy, &e.xcookie)) {
            capture_.onEvent(e.xcookie);
            XFreeEventData(dpy, &e.xcookie);
        }
        return;
    }
    if (keys_.onEvent(e)) return;
    const int randr = e.type - ext_.randrEventBase;
    const bool rootChanged = e.type == ConfigureNotify && e.xconfigure.window == DefaultRootWindow(dpy);
    if (randr == RRScreenChangeNotify || randr == RRNotify || rootChanged) {
        XRRUpdateConfiguration(&e);
        updateScreen();
        return;
    }
    if ((e.type == KeyPress || e.type == KeyRelease) && dispatchHotkey(e.xkey)) return;
    if (Surface* s = find(e.xany.window)) onSurfaceEvent(*s, e);
}

// A grabbed key reaches the loop as a thread message, as WM_HOTKEY does on
// Windows. Checked before the overlay's own key handling: while the overlay
// holds the keyboard, its Enter and Esc arrive here too and take the same way.
bool X11Desktop::dispatchHotkey(const XKeyEvent& e) {
    std::vector<std::pair<Hotkey*, uint64_t>> keys = {{&enter_, platform::hotkeyEnter},
                                                      {&escape_, platform::hotkeyEscape}};
    for (auto& [id, key] : hotkeys_) keys.emplace_back(key.get(), id);
    for (auto [key, id] : keys) {
        bool fire = false;
        if (!key->swallows(e, fire)) continue;
        std::lock_guard lock(postMutex_);
        if (fire) posted_.emplace_back(platform::wm::Hotkey, id);
        return true;
    }
    return false;
}

void X11Desktop::onSurfaceEvent(Surface& s, XEvent& e) {
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0) s.present();
        break;
    case MapNotify: s.onMapped(); break;
    case ButtonPress:
    case ButtonRelease: onButton(s, e.xbutton); break;
    case MotionNotify: onMotion(s, e); break;
    case KeyPress: onKey(s, e.xkey); break;
    default: break;
    }
}

void X11Desktop::onButton(Surface& s, const XButtonEvent& e) {
    const bool press = e.type == ButtonPress;
    const uint32_t msg = windowButtonMessage(static_cast<int>(e.button), press);
    if (!msg) return;
    // X reports the state before the event, Windows the state after it.
    unsigned int state = e.state;
    if (e.button >= 1 && e.button <= 5) {
        const unsigned int bit = Button1Mask << (e.button - 1);
        state = press ? state | bit : state & ~bit;
    }
    deliver(s, msg, mouseKeyFlags(state), packPoint(e.x, e.y));
}

// Only the newest of the motions already queued matters, as Windows merges
// WM_MOUSEMOVE.
void X11Desktop::onMotion(Surface& s, XEvent& e) {
    XEvent latest = e;
    while (XCheckTypedWindowEvent(d_.get(), s.id(), MotionNotify, &latest)) {}
    const XMotionEvent& m = latest.xmotion;
    deliver(s, wm::MouseMove, mouseKeyFlags(m.state), packPoint(m.x, m.y));
}

void X11Desktop::onKey(Surface& s, const XKeyEvent& e) {
    if (const uint16_t vk = keys_.vkForKeycode(e.keycode)) deliver(s, wm::KeyDown, vk, 1);
}

// The sink may destroy the window: nothing of `s` is used after the call.
void X11Desktop::deliver(Surface& s, uint32_t msg, uint64_t wParam, int64_t lParam) {
    if (windowSink_) windowSink_->onWindowMessage(s.kind(), s.id(), msg, wParam, lParam);
}

void X11Desktop::paintInvalidated() {
    const auto batch = std::exchange(invalidated_, {});
    for (::Window w : batch)
        if (Surface* s = find(w)) deliver(*s, wm::Paint, 0, 0);
}

void X11Desktop::updateScreen() {
    Display* dpy = d_.get();
    platform::ScreenRect r{0, 0, DisplayWidth(dpy, DefaultScreen(dpy)),
                           DisplayHeight(dpy, DefaultScreen(dpy))};
    int count = 0;
    if (XRRMonitorInfo* m = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count)) {
        if (count > 0) {
            int32_t left = m[0].x, top = m[0].y, right = m[0].x + m[0].width,
                    bottom = m[0].y + m[0].height;
            for (int i = 1; i < count; ++i) {
                left = std::min(left, m[i].x);
                top = std::min(top, m[i].y);
                right = std::max(right, m[i].x + m[i].width);
                bottom = std::max(bottom, m[i].y + m[i].height);
            }
            r = {left, top, right - left, bottom - top};
        }
        XRRFreeMonitors(m);
    }
    std::lock_guard lock(screenMutex_);
    screen_ = r;
}

platform::ScreenRect X11Desktop::bounds() {
    std::lock_guard lock(screenMutex_);
    return screen_;
}

std::optional<platform::ScreenPoint> X11Desktop::pointerPosition() {
    ::Window root = None, child = None;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    // False: the pointer is on another screen of this display.
    if (!XQueryPointer(d_.get(), DefaultRootWindow(d_.get()), &root, &child, &rootX, &rootY, &winX,
                       &winY, &mask))
        return std::nullopt;
    return platform::ScreenPoint{rootX, rootY};
}

Result<uint32_t> X11Desktop::readPixelBeneath(platform::WindowHandle w, int32_t x, int32_t y) {
    Surface* s = find(w);
    if (!s) return Error("no such window");
    return s->pixelBeneath(x, y);
}

Result<uint32_t> X11Desktop::readPixel(int32_t x, int32_t y) { return pixels_->read(x, y); }

Result<vision::Image> X11Desktop::grab(platform::ScreenRect r) {
    ScreenGrab* grab = nullptr;
    {
        std::lock_guard lock(grabOpen_);
        if (!grab_) {
            // DisplayString only reads the connection's name, set when it was opened.
            auto opened = ScreenGrab::open(DisplayString(d_.get()));
            if (!opened) return opened.error();
            grab_ = std::move(opened.value());
        }
        grab = grab_.get();
    }
    return grab->grab(r.left, r.top, r.width, r.height);
}

std::string X11Desktop::sessionWarning() { return xdg::waylandSession() ? "wayland" : ""; }

Status X11Desktop::registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) {
    if (hotkeys_.contains(id)) return Error("hotkey " + std::to_string(id) + " is already registered");
    const auto keysym = keysymForVk(vk);
    if (!keysym) return Error("no X key for virtual-key code " + std::to_string(vk));
    auto key = std::make_unique<Hotkey>(d_.get(), keys_, *keysym, modifiers);
    if (auto err = key->grab()) return err;
    hotkeys_.emplace(id, std::move(key));
    return std::nullopt;
}

void X11Desktop::unregisterHotkey(uint64_t id) { hotkeys_.erase(id); }

// The overlay also grabs the whole keyboard once it shows; these grabs take
// Enter and Esc where that active grab is not in force.
Status X11Desktop::registerOverlayKeys() {
    if (auto err = enter_.grab()) return err;
    if (auto err = escape_.grab()) {
        enter_.release();
        return err;
    }
    return std::nullopt;
}

void X11Desktop::unregisterOverlayKeys() {
    enter_.release();
    escape_.release();
}

void X11Desktop::setInputSink(platform::InputSink* sink) { capture_.setSink(sink); }
platform::HookInstall X11Desktop::installMouseHook() { return capture_.setMouse(true); }
platform::HookInstall X11Desktop::installKeyboardHook() { return capture_.setKeyboard(true); }
void X11Desktop::removeMouseHook() { capture_.setMouse(false); }
void X11Desktop::removeKeyboardHook() { capture_.setKeyboard(false); }

Status X11Desktop::prepareWindows(platform::WindowSink* sink) {
    if (!font_) font_ = UniqueFont(d_.get(), XftFontOpenName(d_.get(), DefaultScreen(d_.get()), fontPattern));
    if (!font_) return Error("no font found for " + std::string(fontPattern));
    windowSink_ = sink;
    return std::nullopt;
}

platform::WindowHandle X11Desktop::createWindow(platform::WindowKind kind, const std::string& title,
                                                int32_t x, int32_t y, int32_t width,
                                                int32_t height) {
    if (!windowSink_ || width <= 0 || height <= 0) return 0;
    auto surface = Surface::create(d_.get(), font_.get(), kind, title, x, y, width, height);
    if (!surface) return 0;
    const ::Window id = surface->id();
    surfaces_[id] = std::move(surface);
    // The first paint lands in the content before the window shows.
    windowSink_->onWindowMessage(kind, id, wm::Paint, 0, 0);
    Surface* s = find(id);
    if (!s) return 0;
    s->map();
    XFlush(d_.get());
    return id;
}

// Synchronous, as on Windows: once this returns, other programs see the
// window gone (and the pointer free).
void X11Desktop::destroyWindow(platform::WindowHandle w) {
    if (captured_ && captured_ == w) releaseCapture();
    invalidated_.erase(w);
    surfaces_.erase(w);
    XSync(d_.get(), False);
}

void X11Desktop::invalidate(platform::WindowHandle w) {
    if (find(w)) invalidated_.insert(w);
}

void X11Desktop::setForeground(platform::WindowHandle w) {
    if (Surface* s = find(w)) s->wantKeyboard();
}

void X11Desktop::setCapture(platform::WindowHandle w) {
    if (!find(w)) return;
    const unsigned int events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if (XGrabPointer(d_.get(), w, False, events, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime) == GrabSuccess)
        captured_ = w;
}

void X11Desktop::releaseCapture() {
    if (!captured_) return;
    XUngrabPointer(d_.get(), CurrentTime);
    XSync(d_.get(), False);
    captured_ = None;
}

void X11Desktop::paint(platform::WindowHandle w, const platform::Shapes& shapes) {
    if (Surface* s = find(w)) {
        s->draw(shapes);
        XFlush(d_.get());
    }
}

Surface* X11Desktop::find(platform::WindowHandle w) const {
    auto it = surfaces_.find(static_cast<::Window>(w));
    return it == surfaces_.end() ? nullptr : it->second.get();
}

bool X11Desktop::composited(platform::WindowHandle w) const {
    Surface* s = find(w);
    return s && s->translucentByCompositor();
}

Status X11Desktop::setCursor(int32_t x, int32_t y) { return injector_->moveTo(x, y); }
Status X11Desktop::sendKey(uint16_t vk, bool up) { return injector_->key(vk, up); }
Status X11Desktop::typeChar(char32_t c, std::u32string_view next) { return injector_->type(c, next); }
void X11Desktop::endTyping() { injector_->endTyping(); }
// X has no double-click time of its own; toolkits keep one (GTK's and
// Qt's default is 400 ms), and 400 ms is what a desktop without settings
// gives its programs.
std::chrono::milliseconds X11Desktop::doubleClickTime() { return std::chrono::milliseconds(400); }
Status X11Desktop::sendMouse(uint32_t flags, uint32_t data) { return injector_->mouse(flags, data); }

std::unique_ptr<platform::StopSignal> X11Desktop::makeStopSignal() {
    return platform::makePortableStopSignal();
}

uint32_t X11Desktop::heldModifiers() { return injector_->heldModifiers(); }

void X11Desktop::raisePlaybackPriority() { posix::raiseThreadPriority(); }

}  // namespace orvane::x11

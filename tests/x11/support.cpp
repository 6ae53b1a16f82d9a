/*
 * Drives the X11 backend from test threads and observes the results over separate X connections.
 * Timed waits go through eventually(), so a waitFor scans a log or drains an event queue again and
 * again until something matches. UiThread runs the desktop's loop on a thread of its own and takes
 * work as a queued function plus a wake-up message. Sinks are filled by backend callbacks and read
 * by the test, so a mutex guards them and readers get copies. Probe, RealInput and Inspector each
 * own a Display; their XSync calls make the server handle a request before the test goes on.
 */
#include "support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

// Passed to each spawn, so children inherit the DISPLAY and XDG folders that main() set.
extern char** environ;

namespace orvane::x11::test {

// Runs pred at least once, even with a zero deadline, and once more after time is up, so a change
// during the last sleep still counts. A slow pred can outlast the deadline, since it is not
// interrupted.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return pred();
}

void openDesktop(std::unique_ptr<X11Desktop>& desktop) {
    auto opened = X11Desktop::open();
    // ASSERT_TRUE returns from this function only, so the caller has to check HasFatalFailure()
    // before using desktop.
    ASSERT_TRUE(opened) << opened.error().message();
    desktop = std::move(opened.value());
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives -1 both when the program cannot be started and when a signal ended it.
int runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The argument array needs writable char pointers, so it points into this copy, which must
    // outlive the spawn.
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t startExe(const std::vector<std::string>& args) {
    std::vector<std::string> words{ORVANE_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, ORVANE_EXE, nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// Reaps the process when it has ended, so a pid can be asked about successfully only once. A
// process ended by a signal gives -1; one still running at the deadline gives no value and stays
// unreaped.
std::optional<int> exitWithin(pid_t pid, std::chrono::milliseconds deadline) {
    std::optional<int> code;
    eventually(
        [&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid) return false;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        },
        deadline);
    return code;
}

// ---- UiThread ----

UiThread::UiThread(X11Desktop& desktop, std::function<void()> setup, Handler handler)
    : desktop_(desktop) {
    // The constructor returns only after the loop is bound and setup has run. Posts made before
    // the bind are dropped, so without this wait a test's first message could be lost.
    std::promise<void> ready;
    thread_ = std::thread([this, &ready, setup = std::move(setup), handler = std::move(handler)] {
        desktop_.loop.bindUiThread();
        if (setup) setup();
        ready.set_value();
        desktop_.loop.run([this, &handler](uint32_t msg, uint64_t wParam) {
            if (msg == quitMessage) return false;
            if (msg == taskMessage) {
                std::function<void()> task;
                {
                    // Each taskMessage stands for one queued task, so the queue has an entry here.
                    // The lock ends before the task runs, which lets the task itself call
                    // messages().
                    std::lock_guard lock(m_);
                    task = std::move(tasks_.front());
                    tasks_.pop_front();
                }
                task();
                return true;
            }
            {
                std::lock_guard lock(m_);
                // Logged before the handler decides, so the message that ends the loop is in
                // messages() too. Task and quit messages are not logged.
                seen_.emplace_back(msg, wParam);
            }
            return handler ? handler(msg, wParam) : true;
        });
    });
    ready.get_future().wait();
}

UiThread::~UiThread() { stop(); }

void UiThread::stop() {
    // Makes a second stop harmless: a test may stop early and the destructor then finds nothing to
    // join.
    if (!thread_.joinable()) return;
    desktop_.loop.post(quitMessage);
    thread_.join();
}

// Must come from another thread while the loop runs: on the UI thread it would wait for a task
// that only that thread can run. The wait also keeps fn and done alive for the task's references.
void UiThread::call(const std::function<void()>& fn) {
    std::promise<void> done;
    {
        // The task is queued before its message is posted, so the loop finds it on waking. The
        // lock must be released before the wait, because the loop needs it to take the task.
        std::lock_guard lock(m_);
        tasks_.push_back([&] {
            fn();
            done.set_value();
        });
    }
    desktop_.loop.post(taskMessage);
    done.get_future().wait();
}

std::vector<std::pair<uint32_t, uint64_t>> UiThread::messages() {
    std::lock_guard lock(m_);
    return seen_;
}

// ---- InputLog ----

void InputLog::onKeyboard(uint32_t wm, const platform::KeyboardRecord& r) noexcept {
    std::lock_guard lock(m_);
    records_.push_back({false, wm, r.vkCode, 0, 0, 0, r.flags});
}

void InputLog::onMouse(uint32_t wm, const platform::MouseRecord& r) noexcept {
    std::lock_guard lock(m_);
    records_.push_back({true, wm, 0, r.x, r.y, r.mouseData, r.flags});
}

std::vector<InputRecord> InputLog::records() {
    std::lock_guard lock(m_);
    return records_;
}

void InputLog::clear() {
    std::lock_guard lock(m_);
    records_.clear();
}

// Scans from the oldest record each time, so input logged before the call matches as well; clear()
// first to wait for new input. The predicate works on a copy, without the lock held.
std::optional<InputRecord> InputLog::waitFor(const std::function<bool(const InputRecord&)>& pred,
                                             std::chrono::milliseconds deadline) {
    std::optional<InputRecord> found;
    eventually(
        [&] {
            for (const auto& r : records())
                if (pred(r)) {
                    found = r;
                    return true;
                }
            return false;
        },
        deadline);
    return found;
}

// ---- WindowLog ----

void WindowLog::setShapes(platform::WindowKind kind, platform::Shapes shapes) {
    std::lock_guard lock(m_);
    (kind == platform::WindowKind::Overlay ? overlayShapes_ : indicatorShapes_) = std::move(shapes);
}

bool WindowLog::onWindowMessage(platform::WindowKind kind, platform::WindowHandle w, uint32_t msg,
                                uint64_t wParam, int64_t lParam) {
    platform::Shapes shapes;
    {
        // Copies the shapes under the lock and paints after releasing it, so a message delivered
        // during paint() could still be logged.
        std::lock_guard lock(m_);
        messages_.push_back({kind, w, msg, wParam, lParam});
        shapes = kind == platform::WindowKind::Overlay ? overlayShapes_ : indicatorShapes_;
    }
    if (msg == 15) desktop_.windows.paint(w, shapes);
    return true;
}

std::vector<WindowMessage> WindowLog::messages() {
    std::lock_guard lock(m_);
    return messages_;
}

std::optional<WindowMessage> WindowLog::waitFor(uint32_t msg, std::chrono::milliseconds deadline) {
    std::optional<WindowMessage> found;
    eventually(
        [&] {
            for (const auto& m : messages())
                if (m.message == msg) {
                    found = m;
                    return true;
                }
            return false;
        },
        deadline);
    return found;
}

// ---- Probe ----

Probe::Probe(int x, int y, int width, int height, bool focus) : d_(XOpenDisplay(nullptr)) {
    Display* d = d_.get();
    XSetWindowAttributes a{};
    a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | StructureNotifyMask;
    a.background_pixel = WhitePixel(d, DefaultScreen(d));
    w_ = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                       CopyFromParent, CWEventMask | CWBackPixel, &a);
    XMapRaised(d, w_);
    // Needs StructureNotifyMask from above. The X server refuses the focus to a window that is not
    // viewable, so XSetInputFocus has to come after MapNotify.
    waitFor([](const XEvent& e) { return e.type == MapNotify; });
    if (focus) XSetInputFocus(d, w_, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
}

Probe::~Probe() {
    XDestroyWindow(d_.get(), w_);
    XSync(d_.get(), False);
}

// Every event read is consumed, matching or not, so a later wait cannot find one this call
// skipped. Events behind the match stay queued.
std::optional<XEvent> Probe::waitFor(const std::function<bool(const XEvent&)>& pred,
                                     std::chrono::milliseconds deadline) {
    std::optional<XEvent> found;
    eventually(
        [&] {
            while (XPending(d_.get())) {
                XEvent e;
                XNextEvent(d_.get(), &e);
                // Drops Xlib's cached key map, so that keysymOf() reads later key events by the
                // new mapping.
                if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
                if (pred(e)) {
                    found = e;
                    return true;
                }
            }
            return false;
        },
        deadline);
    return found;
}

bool Probe::arrivesWithin(const std::function<bool(const XEvent&)>& pred,
                          std::chrono::milliseconds span) {
    return waitFor(pred, span).has_value();
}

KeySym Probe::keysymOf(const XEvent& e) const {
    XKeyEvent copy = e.xkey;
    // Index 0 is the key's first, unshifted keysym, whatever modifiers the event carries.
    return XLookupKeysym(&copy, 0);
}

// ---- TextReader ----

namespace {

char32_t charOf(KeySym keysym) {
    if (keysym == XK_Return) return U'\n';
    if (keysym == XK_Tab) return U'\t';
    // Keysyms from 0x1000000 up carry a Unicode code point: 0x10020AC gives 0x20AC, the euro sign.
    // The Latin-1 ranges below equal their code points already.
    if (keysym >= 0x1000000) return static_cast<char32_t>(keysym - 0x1000000);
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<char32_t>(keysym);
    return U'?';
}

}  // namespace

// The thread starts last, after probe_ and text_ exist, because members are built in declaration
// order. The probe has its window mapped and the focus requested by then, so keys may be sent once
// this returns.
TextReader::TextReader(size_t expected)
    : probe_(100, 100, 300, 200), thread_([this, expected] {
          probe_.waitFor(
              [&](const XEvent& e) {
                  if (e.type == KeyPress) text_ += charOf(probe_.keysymOf(e));
                  return text_.size() >= expected;
              },
              10000ms);
      }) {}

TextReader::~TextReader() {
    if (thread_.joinable()) thread_.join();
}

std::u32string TextReader::text() {
    // Joining comes before the read, since the thread appends to text_ without a lock. This can
    // block until the reader's 10 s are over.
    if (thread_.joinable()) thread_.join();
    return text_;
}

std::vector<KeySym> keyboardMapping(Display* d) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
    // One flat list, `per` keysyms for each keycode from min: with min 8 and per 7, column 1 of
    // keycode 10 is at (10 - 8) * 7 + 1 = 15.
    std::vector<KeySym> all(syms, syms + (max - min + 1) * per);
    XFree(syms);
    return all;
}

// ---- OtherProcess ----

OtherProcess::OtherProcess() {
    char prog[] = "sleep", arg[] = "600";
    char* argv[] = {prog, arg, nullptr};
    if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
}

OtherProcess::~OtherProcess() {
    // A pid of 0 must not reach kill(), which would signal the tests' whole process group.
    if (!pid_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

void identifyProbe(Probe& p, const char* cls, const char* title, pid_t pid) {
    Display* d = p.display();
    char name[] = "probe";
    std::string copy = cls;
    XClassHint hint{name, copy.data()};
    XSetClassHint(d, p.window(), &hint);
    XChangeProperty(d, p.window(), XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    // Xlib reads 32-bit property items as C longs, which take 8 bytes on 64-bit Linux, so a pid_t
    // cannot be passed directly.
    const unsigned long id = static_cast<unsigned long>(pid);
    XChangeProperty(d, p.window(), XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&id), 1);
    XSync(d, False);
}

// ---- RealInput ----

RealInput::RealInput() : d_(XOpenDisplay(nullptr)) {
    // Without a connection or either device, ok() stays false; the input methods need ok() to be
    // true.
    if (!d_) return;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(d_.get(), &count);
    for (int i = 0; i < count; ++i) {
        if (!std::strcmp(devices[i].name, "Xvfb keyboard"))
            keyboard_ = XOpenDevice(d_.get(), devices[i].id);
        if (!std::strcmp(devices[i].name, "Xvfb mouse")) mouse_ = XOpenDevice(d_.get(), devices[i].id);
    }
    if (devices) XFreeDeviceList(devices);
}

RealInput::~RealInput() {
    if (keyboard_) XCloseDevice(d_.get(), keyboard_);
    if (mouse_) XCloseDevice(d_.get(), mouse_);
}

void RealInput::key(KeySym keysym, bool press) {
    // Finds the key only and presses no modifiers: a capital letter needs Shift sent separately.
    const KeyCode code = XKeysymToKeycode(d_.get(), keysym);
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event goes out at
    // once.
    XTestFakeDeviceKeyEvent(d_.get(), keyboard_, code, press, nullptr, 0, CurrentTime);
    XSync(d_.get(), False);
}

void RealInput::tap(KeySym keysym) {
    key(keysym, true);
    key(keysym, false);
}

void RealInput::button(int button, bool press) {
    XTestFakeDeviceButtonEvent(d_.get(), mouse_, button, press, nullptr, 0, CurrentTime);
    XSync(d_.get(), False);
}

void RealInput::moveTo(int x, int y) {
    int axes[2] = {x, y};
    XTestFakeDeviceMotionEvent(d_.get(), mouse_, False, 0, axes, 2, CurrentTime);
    XSync(d_.get(), False);
}

// ---- Inspector ----

Inspector::Inspector() : d_(XOpenDisplay(nullptr)) {}

std::pair<int, int> Inspector::pointer() {
    ::Window root, child;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d_.get(), DefaultRootWindow(d_.get()), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

void Inspector::movePointer(int x, int y) {
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(d_.get(), -1, x, y, CurrentTime);
    XSync(d_.get(), False);
}

void Inspector::button(int button, bool press) {
    XTestFakeButtonEvent(d_.get(), button, press, CurrentTime);
    XSync(d_.get(), False);
}

uint32_t Inspector::pixel(int x, int y) {
    Display* d = d_.get();
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives 0, which is also black.
    if (!img) return 0;
    const unsigned long p = XGetPixel(img, 0, 0);
    const Visual* v = DefaultVisual(d, DefaultScreen(d));
    auto channel = [p](unsigned long mask) {
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        // Scales a channel of any width to 0..255: with mask 0xF800 the shift is 11, and a value
        // of 16 becomes 16 * 255 / 31 = 131.
        return static_cast<uint32_t>(((p & mask) >> shift) * 255 / (mask >> shift));
    };
    const uint32_t rgb = channel(v->red_mask) << 16 | channel(v->green_mask) << 8 | channel(v->blue_mask);
    XDestroyImage(img);
    return rgb;
}

bool Inspector::isViewable(::Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d_.get(), w, &a) && a.map_state == IsViewable;
}

bool Inspector::keyboardGrabbed() {
    Display* d = d_.get();
    const int r = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // A grab that succeeds is given back at once, and the sync below makes sure the server has
    // released it before the test sends keys.
    if (r == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    return r == AlreadyGrabbed;
}

std::vector<int> Inspector::keysDown() {
    char keys[32] = {};
    XQueryKeymap(d_.get(), keys);
    std::vector<int> down;
    // One bit per keycode, low bit first: keycode 38 is bit 6 of byte 4.
    for (int i = 0; i < 256; ++i)
        if (keys[i / 8] >> (i % 8) & 1) down.push_back(i);
    return down;
}

uint32_t blend(uint32_t top, uint32_t bottom, int opacity) {
    auto mix = [&](int shift) {
        const int t = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
        // Adding 127 rounds to the nearest value: 100 over 0 at opacity 129 is 50.59 and gives 51.
        return static_cast<uint32_t>((t * opacity + b * (255 - opacity) + 127) / 255) << shift;
    };
    return mix(16) | mix(8) | mix(0);
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    // The tolerance is inclusive and applies to each channel alone, not to their sum.
    return std::abs(red(a) - red(b)) <= tolerance && std::abs(green(a) - green(b)) <= tolerance &&
           std::abs(blue(a) - blue(b)) <= tolerance;
}

std::string artifactPath(const std::string& name) {
    const char* dir = std::getenv("ORVANE_X11_ARTIFACTS");
    std::filesystem::path base = dir && *dir ? dir : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    return (base / name).string();
}

std::optional<installer::Identity> awaitAgentIdentity(installer::HttpClient& client,
                                                      std::chrono::milliseconds deadline) {
    std::optional<installer::Identity> id;
    eventually([&] {
        auto boot = client.get(installer::bootPath, 4096);
        // A failed request or a body without an identity counts as not ready yet and is tried
        // again.
        if (boot) id = installer::agentIdentity(boot->body);
        return id.has_value();
    }, deadline);
    return id;
}

uint32_t patternAt(int x, int y) {
    // At (10, 3): 370 & 0xFF = 0x72, 33 = 0x21 and 10 ^ 3 = 9, so 0x722109.
    return static_cast<uint32_t>((x * 37) & 0xFF) << 16 | ((y * 11) & 0xFF) << 8 | ((x ^ y) & 0xFF);
}

void paintPattern(Display* d, ::Window window, int x, int y, int w, int h) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) pixels[static_cast<size_t>(j) * w + i] = patternAt(i, j);
    // The pixels go out as they are, 4 bytes each in rows of w * 4, with no conversion to the
    // visual's masks; this expects 8-bit channels laid out as 0x00RRGGBB and a window of the
    // default depth.
    XImage* image = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), DefaultDepth(d, DefaultScreen(d)), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), w, h, 32, w * 4);
    XPutImage(d, window, DefaultGC(d, DefaultScreen(d)), image, 0, 0, x, y, w, h);
    image->data = nullptr;  // ours, not Xlib's to free
    XDestroyImage(image);
    XSync(d, False);
}

}  // namespace orvane::x11::test

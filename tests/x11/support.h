#pragma once
// Helpers of the X11 tests: the desktop's UI thread, sinks that log what the
// backend delivers, a probe client with a window of its own, input from the
// X server's own (not injected) devices, and screenshots.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "installer/handshake.h"
#include "installer/http_client.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/xlib.h"

// The display tests inject input and grab keys: they run only on the X
// server that tests/x11/run starts (main() points DISPLAY at it), never on
// the desktop of whoever runs ctest.
#define SKIP_WITHOUT_DISPLAY()                                                        \
    do {                                                                              \
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no test X server (tests/x11/run)"; \
    } while (0)

namespace orvane::x11::test {

using namespace std::chrono_literals;

// Polls `pred` until it holds or the deadline passes.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds deadline = 5000ms);

// Opens the desktop of the test X server; a fatal failure when it cannot.
void openDesktop(std::unique_ptr<X11Desktop>& desktop);

// A file's whole text; empty when it cannot be read.
std::string readAll(const std::string& path);

// Runs a program (xdotool, xcompmgr...) and waits for it; its exit status.
int runProgram(const std::vector<std::string>& argv);

// Starts the product's executable with these arguments; its pid, 0 on failure.
pid_t startExe(const std::vector<std::string>& args);

// The identity the agent on 127.0.0.1:8765 gives at /api/boot, once it
// answers within the deadline; none when it never does.
std::optional<installer::Identity> awaitAgentIdentity(installer::HttpClient& client,
                                                      std::chrono::milliseconds deadline = 10000ms);
// The exit status once the process ended within the deadline.
std::optional<int> exitWithin(pid_t pid, std::chrono::milliseconds deadline);

// The desktop with its loop running on a thread of its own.
class UiThread {
public:
    using Handler = std::function<bool(uint32_t, uint64_t)>;
    // `setup` runs on the UI thread before the loop; `handler` gets every
    // thread message (return false to end the loop).
    UiThread(X11Desktop& desktop, std::function<void()> setup = {}, Handler handler = {});
    ~UiThread();

    // Runs fn on the UI thread and waits until it ran.
    void call(const std::function<void()>& fn);
    std::vector<std::pair<uint32_t, uint64_t>> messages();
    void stop();

private:
    static constexpr uint32_t taskMessage = 0x9F01, quitMessage = 0x9F02;
    X11Desktop& desktop_;
    std::mutex m_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::pair<uint32_t, uint64_t>> seen_;
    std::thread thread_;
};

struct InputRecord {
    bool mouse = false;
    uint32_t message = 0;
    uint32_t vk = 0;
    int32_t x = 0, y = 0;
    uint32_t data = 0, flags = 0;
};

class InputLog : public platform::InputSink {
public:
    void onKeyboard(uint32_t wm, const platform::KeyboardRecord& r) noexcept override;
    void onMouse(uint32_t wm, const platform::MouseRecord& r) noexcept override;
    std::vector<InputRecord> records();
    void clear();
    // Waits until a record matches; returns it.
    std::optional<InputRecord> waitFor(const std::function<bool(const InputRecord&)>& pred,
                                       std::chrono::milliseconds deadline = 5000ms);

private:
    std::mutex m_;
    std::vector<InputRecord> records_;
};

struct WindowMessage {
    platform::WindowKind kind;
    platform::WindowHandle window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

// Logs window messages and answers WM_PAINT with the shapes it is given.
class WindowLog : public platform::WindowSink {
public:
    explicit WindowLog(X11Desktop& desktop) : desktop_(desktop) {}
    void setShapes(platform::WindowKind kind, platform::Shapes shapes);
    bool onWindowMessage(platform::WindowKind kind, platform::WindowHandle w, uint32_t msg,
                         uint64_t wParam, int64_t lParam) override;
    std::vector<WindowMessage> messages();
    std::optional<WindowMessage> waitFor(uint32_t msg, std::chrono::milliseconds deadline = 5000ms);

private:
    X11Desktop& desktop_;
    std::mutex m_;
    std::vector<WindowMessage> messages_;
    platform::Shapes overlayShapes_, indicatorShapes_;
};

// A client of its own with a plain window, to see what reaches other programs.
// A picture for the picture tests: its colour at (x, y), 0x00RRGGBB.
uint32_t patternAt(int x, int y);
// Paints the picture's w x h pixels at (x, y) of `window` on `d` and syncs:
// the server shows it when this returns.
void paintPattern(Display* d, ::Window window, int x, int y, int w, int h);

class Probe {
public:
    Probe(int x, int y, int width, int height, bool focus = true);
    ~Probe();
    Display* display() const { return d_.get(); }
    ::Window window() const { return w_; }
    // Reads events until one matches or the deadline passes.
    std::optional<XEvent> waitFor(const std::function<bool(const XEvent&)>& pred,
                                  std::chrono::milliseconds deadline = 5000ms);
    // Whether any matching event arrives within `span` (for "nothing arrives").
    bool arrivesWithin(const std::function<bool(const XEvent&)>& pred, std::chrono::milliseconds span);
    KeySym keysymOf(const XEvent& e) const;

private:
    UniqueDisplay d_;
    ::Window w_ = None;
};

// A program that reads its key events as they come, on a thread of its own
// (a probe window with the focus): each press as the character its keysym
// stands for, looked up in the mapping as it is then (Return as "\n", Tab
// as "\t", a keysym with no character as "?"). Reads until `expected`
// characters came or 10 s passed.
class TextReader {
public:
    explicit TextReader(size_t expected);
    ~TextReader();
    std::u32string text();  // once reading is done

private:
    Probe probe_;
    std::u32string text_;
    std::thread thread_;
};

// Every keysym of every keycode, as the server has them.
std::vector<KeySym> keyboardMapping(Display* d);

// A process of its own (sleep), whose id probes give as theirs so that
// their program file is sleep's.
class OtherProcess {
public:
    OtherProcess();
    ~OtherProcess();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

// Names the probe's window as a program names its own: WM_CLASS (class
// part `cls`), _NET_WM_NAME and _NET_WM_PID.
void identifyProbe(Probe& p, const char* cls, const char* title, pid_t pid);

// Input from the server's own keyboard and mouse ("Xvfb keyboard", "Xvfb
// mouse"), which X reports as real input, unlike XTest's.
class RealInput {
public:
    RealInput();
    ~RealInput();
    bool ok() const { return keyboard_ && mouse_; }
    void key(KeySym keysym, bool press);
    void tap(KeySym keysym);
    void button(int button, bool press);
    void moveTo(int x, int y);

private:
    UniqueDisplay d_;
    XDevice* keyboard_ = nullptr;
    XDevice* mouse_ = nullptr;
};

// A connection for questions about the server (pointer, windows, pixels).
class Inspector {
public:
    Inspector();
    Display* display() const { return d_.get(); }
    std::pair<int, int> pointer();
    // Through XTest, so that moves and buttons keep their order (xdotool
    // moves with XWarpPointer, which can overtake a button press still
    // queued in the server).
    void movePointer(int x, int y);
    void button(int button, bool press);
    // 0x00RRGGBB of a screen pixel.
    uint32_t pixel(int x, int y);
    // Writes the whole screen as a PNG file.
    void screenshot(const std::string& path);
    bool isViewable(::Window w);
    // Whether another client holds the keyboard (tried with a grab of our own).
    bool keyboardGrabbed();
    // The keycodes the server's key map has down now.
    std::vector<int> keysDown();

private:
    UniqueDisplay d_;
};

// Channels of 0x00RRGGBB.
inline int red(uint32_t c) { return (c >> 16) & 0xFF; }
inline int green(uint32_t c) { return (c >> 8) & 0xFF; }
inline int blue(uint32_t c) { return c & 0xFF; }
// What a layer of `top` at opacity/255 over `bottom` gives, per channel.
uint32_t blend(uint32_t top, uint32_t bottom, int opacity);
bool near(uint32_t a, uint32_t b, int tolerance = 6);

// Where the tests leave screenshots (ORVANE_X11_ARTIFACTS, else the temp folder).
std::string artifactPath(const std::string& name);

}  // namespace orvane::x11::test

namespace orvane::x11::test {

// A desktop with its UI thread running and an input log as its sink.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        openDesktop(desktop);
        if (HasFatalFailure()) return;
        ui = std::make_unique<UiThread>(*desktop);
        ui->call([this] { desktop->hooks.setInputSink(&input); });
    }
    void TearDown() override {
        if (ui) ui->stop();
    }
    void installHooks() {
        ui->call([this] {
            const auto mouse = desktop->hooks.installMouseHook();
            ASSERT_TRUE(mouse.installed) << mouse.text;
            const auto keyboard = desktop->hooks.installKeyboardHook();
            ASSERT_TRUE(keyboard.installed) << keyboard.text;
        });
    }

    InputLog input;
    std::unique_ptr<X11Desktop> desktop;
    std::unique_ptr<UiThread> ui;  // after desktop: stopped first
};

}  // namespace orvane::x11::test

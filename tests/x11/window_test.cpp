// The overlay and the indicator: shown with their first paint, translucent
// (a blended backdrop, or a compositor), input as Windows messages, the
// indicator click-through.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <tuple>

#include "agent/overlay.h"
#include "platform/x11/translate.h"
#include "platform/x11/xerror.h"

// POSIX leaves it to the program to declare this. The compositor is spawned with it, so it
// inherits DISPLAY and runs on the same server as the test.
extern char** environ;

namespace orvane::x11::test {
namespace {

using platform::WindowKind;
namespace wm = platform::wm;
constexpr uint32_t PAINT = wm::Paint, KEYDOWN = wm::KeyDown, MOVE = wm::MouseMove, LDOWN = wm::LButtonDown,
                   LUP = wm::LButtonUp, RDOWN = wm::RButtonDown, RUP = wm::RButtonUp;
constexpr uint32_t overlayBackground = 0x141B24, pointFill = 0x278EF5, indicatorRed = 0xC83636;
constexpr uint32_t white = 0xFFFFFF;

timeline::Event click(int64_t x, int64_t y) {
    timeline::Event e;
    e.Type = "click";
    e.X = x, e.Y = y, e.Button = "left", e.DelayMs = 200;
    return e;
}

// Windows are created, changed and destroyed inside ui->call, while the test body looks on from
// outside: through the log of messages and through the inspector's own connection to the server.
// What create makes is noted in created and destroyed in TearDown; a test that destroys its window
// itself must clear that list.
class Windows : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so without
        // this check the lines below would go on to use a desktop that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        log = std::make_unique<WindowLog>(*desktop);
        ui->call([this] { ASSERT_FALSE(desktop->windows.prepareWindows(log.get())); });
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp as well, when ui may be null.
        if (ui)
            ui->call([this] {
                for (auto h : created) desktop->windows.destroyWindow(h);
            });
        DesktopTest::TearDown();
    }
    platform::WindowHandle create(WindowKind kind, const char* title, int x, int y, int w, int h) {
        platform::WindowHandle handle = 0;
        ui->call([&] {
            handle = desktop->windows.createWindow(kind, title, x, y, w, h);
            // Counted inside the same call as the creation, before control returns to the loop, so
            // a paint that the loop makes later cannot pass for the first one.
            paintsDuringCreate = paintsOf(handle);
        });
        created.push_back(handle);
        return handle;
    }
    size_t paintsOf(platform::WindowHandle h) {
        size_t n = 0;
        for (const auto& m : log->messages()) n += m.window == h && m.message == PAINT;
        return n;
    }
    bool pixelNear(int x, int y, uint32_t want) {
        return eventually([&] { return near(inspect.pixel(x, y), want); });
    }
    std::string windowName(platform::WindowHandle h) {
        Display* d = inspect.display();
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, h, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after, &data);
        // The property has 8-bit items, so items is the length in bytes. A missing property or one
        // of another type leaves items at 0 and the name empty.
        std::string name(data ? reinterpret_cast<char*>(data) : "", items);
        if (data) XFree(data);
        return name;
    }

    std::unique_ptr<WindowLog> log;
    Inspector inspect;
    std::vector<platform::WindowHandle> created;
    size_t paintsDuringCreate = 0;
};

TEST_F(Windows, OverlayCoversTheScreenFromItsFirstPaint) {
    Probe backdrop(100, 100, 500, 400, false);  // white, below the overlay
    const auto scr = desktop->screen.bounds();
    EXPECT_EQ(scr.left, 0);
    EXPECT_EQ(scr.top, 0);
    // The shapes must be set before create, because the first paint already happens inside
    // createWindow.
    log->setShapes(WindowKind::Overlay,
                   agent::paintOverlay({click(200, 200), click(400, 300)}, scr.width, scr.height, 0, 0));
    const auto h = create(WindowKind::Overlay, "Orvane 클릭 좌표 편집", 0, 0, scr.width, scr.height);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(paintsDuringCreate, 1u) << "the first paint comes before createWindow returns";
    ASSERT_TRUE(eventually([&] { return inspect.isViewable(h); }));
    XWindowAttributes a{};
    XGetWindowAttributes(inspect.display(), h, &a);
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(std::make_pair(a.width, a.height), std::make_pair(scr.width, scr.height));
    EXPECT_EQ(windowName(h), "Orvane 클릭 좌표 편집");
    EXPECT_FALSE(desktop->windows.composited(h));

    // (150, 150) lies over the white probe, which spans 100 to 600 by 100 to 500, and away from
    // both clicks, so it shows the plain background blended over white.
    EXPECT_TRUE(pixelNear(150, 150, blend(overlayBackground, white, 145)));
    EXPECT_TRUE(pixelNear(205, 213, blend(pointFill, white, 145))) << "inside the first circle";
    inspect.screenshot(artifactPath("overlay-plain.png"));
}

TEST_F(Windows, OverlayInputArrivesAsWindowsMessages) {
    // The window starts at (100, 50), and messages carry client coordinates: the pointer at (300,
    // 200) on the screen is expected as (200, 150), and (350, 260) as (250, 210).
    const auto h = create(WindowKind::Overlay, "overlay", 100, 50, 600, 400);
    ui->call([&] { desktop->windows.setForeground(h); });
    ASSERT_TRUE(eventually([&] { return inspect.isViewable(h); }));
    ui->call([] {});  // the loop has handled MapNotify, and with it taken the keyboard
    ASSERT_TRUE(inspect.keyboardGrabbed()) << "the overlay takes the keyboard";

    ASSERT_EQ(runProgram({"xdotool", "mousemove", "300", "200", "click", "1", "click", "3"}), 0);
    // The button stays down during the move, which makes it a drag: the move is expected with
    // wParam 1.
    inspect.button(1, true);
    inspect.movePointer(350, 260);
    inspect.button(1, false);
    ASSERT_EQ(runProgram({"xdotool", "key", "Return", "key", "Escape", "key", "a"}), 0);
    // The keys are the last input sent, so once all three are logged the pointer messages before
    // them should be there too.
    ASSERT_TRUE(eventually([&] {
        const auto all = log->messages();
        return std::count_if(all.begin(), all.end(), [](auto& m) { return m.message == KEYDOWN; }) == 3;
    }));

    std::vector<WindowMessage> got;
    // Paints and moves with no button held are left out, since their number depends on timing; a
    // move with the left button down has bit 0 of wParam set and stays.
    for (const auto& m : log->messages())
        if (m.message != PAINT && (m.message != MOVE || (m.wParam & 1))) got.push_back(m);
    // For the mouse, wParam holds the buttons still down after the event: 1 left, 2 right, 0 none.
    // For keys it is the Windows virtual key code, so the plain key a comes as 'A', and lParam is
    // a repeat count of 1.
    const std::vector<std::tuple<uint32_t, uint64_t, int64_t>> want = {
        {LDOWN, 1, packPoint(200, 150)}, {LUP, 0, packPoint(200, 150)},
        {RDOWN, 2, packPoint(200, 150)}, {RUP, 0, packPoint(200, 150)},
        {LDOWN, 1, packPoint(200, 150)},
        {MOVE, 1, packPoint(250, 210)},  {LUP, 0, packPoint(250, 210)},
        {KEYDOWN, 13, 1},                {KEYDOWN, 27, 1},
        {KEYDOWN, 'A', 1},
    };
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].message, std::get<0>(want[i])) << i;
        EXPECT_EQ(got[i].wParam, std::get<1>(want[i])) << i;
        EXPECT_EQ(got[i].lParam, std::get<2>(want[i])) << i;
        EXPECT_EQ(got[i].window, h);
    }
}

TEST_F(Windows, CaptureHoldsThePointer) {
    const auto h = create(WindowKind::Overlay, "overlay", 0, 0, 400, 300);
    Display* other = inspect.display();
    // Tries to take the pointer from a second connection, which the server refuses with
    // AlreadyGrabbed while another client holds it. A grab that succeeds is given back at once,
    // and XSync makes sure the server has done so before the next step.
    auto grab = [&] {
        const int r = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (r == GrabSuccess) XUngrabPointer(other, CurrentTime);
        XSync(other, False);
        return r;
    };
    ui->call([&] { desktop->windows.setCapture(h); });
    EXPECT_EQ(grab(), AlreadyGrabbed);
    ui->call([&] { desktop->windows.releaseCapture(); });
    EXPECT_EQ(grab(), GrabSuccess);
}

TEST_F(Windows, IndicatorIsClickThrough) {
    // The probe sits at the screen's origin, so its client coordinates equal screen coordinates:
    // the click at (60, 30), well inside the indicator, must reach the probe as (60, 30).
    Probe below(0, 0, 400, 200, false);
    log->setShapes(WindowKind::Indicator, agent::paintIndicator(210, 45));
    const auto h = create(WindowKind::Indicator, "REC: F8 STOP", 18, 18, 210, 45);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(paintsDuringCreate, 1u);
    EXPECT_TRUE(pixelNear(22, 22, blend(indicatorRed, white, 238)));
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "60", "30", "click", "1"}), 0);
    auto press = below.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
    ASSERT_TRUE(press) << "the click went to the indicator";
    EXPECT_EQ(std::make_pair(press->xbutton.x, press->xbutton.y), std::make_pair(60, 30));
    inspect.screenshot(artifactPath("indicator.png"));
}

TEST_F(Windows, InvalidateRepaintsFromTheLoop) {
    const auto h = create(WindowKind::Overlay, "overlay", 0, 0, 200, 100);
    size_t duringCall = 0;
    ui->call([&] {
        desktop->windows.invalidate(h);
        desktop->windows.invalidate(h);
        duringCall = paintsOf(h);
    });
    // The one paint is the one made by createWindow; the two invalidations have added none yet.
    EXPECT_EQ(duringCall, 1u) << "no paint inside the caller";
    EXPECT_TRUE(eventually([&] { return paintsOf(h) == 2; })) << "two invalidations, one paint";
}

TEST_F(Windows, DestroyRemovesTheWindow) {
    const auto h = create(WindowKind::Overlay, "overlay", 0, 0, 200, 100);
    ASSERT_TRUE(eventually([&] { return inspect.isViewable(h); }));
    ui->call([&] { desktop->windows.destroyWindow(h); });
    // Keeps TearDown from destroying the same window a second time.
    created.clear();
    // Asking about a destroyed window raises an X error, and Xlib's default handler would end the
    // process. The trap catches it so that the test can look at its code.
    ErrorTrap trap(inspect.display());
    XWindowAttributes a{};
    XGetWindowAttributes(inspect.display(), h, &a);
    auto err = trap.check();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->error_code, BadWindow);
}

bool screenIs(X11Desktop& d, platform::ScreenRect want) {
    const auto got = d.screen.bounds();
    return got.left == want.left && got.top == want.top && got.width == want.width &&
           got.height == want.height;
}

// The screen the agent reports and covers is the union of the monitors,
// followed as monitors come and go.
TEST_F(Windows, ScreenIsTheUnionOfTheMonitors) {
    ASSERT_TRUE(screenIs(*desktop, {0, 0, 1280, 800}));
    // The geometry means 640 by 400 pixels placed at (1280, 200); the 100s are millimetres. Its
    // right edge is at 1920 and its bottom at 600, so the union grows to 1920 wide and stays 800
    // high.
    ASSERT_EQ(runProgram({"xrandr", "--setmonitor", "orvane-test", "640/100x400/100+1280+200", "none"}), 0);
    // Expected, not asserted, so that a failure here still reaches the line that removes the
    // monitor again.
    EXPECT_TRUE(eventually([&] { return screenIs(*desktop, {0, 0, 1920, 800}); }));
    ASSERT_EQ(runProgram({"xrandr", "--delmonitor", "orvane-test"}), 0);
    EXPECT_TRUE(eventually([&] { return screenIs(*desktop, {0, 0, 1280, 800}); }));
}

// A compositing manager of its own for the test.
class Compositor {
public:
    Compositor() {
        char name[] = "xcompmgr";
        char* argv[] = {name, nullptr};
        // A failed spawn leaves the pid at 0, which started reports and the destructor takes as
        // nothing to stop.
        if (posix_spawnp(&pid_, "xcompmgr", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    }
    ~Compositor() {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waits for the process to end, so no zombie is left and later tests do not run beside a
        // compositor that is still shutting down.
        waitpid(pid_, &status, 0);
    }
    bool started() const { return pid_ != 0; }

private:
    pid_t pid_ = 0;
};

TEST_F(Windows, TranslucentThroughACompositor) {
    Compositor compositor;
    if (!compositor.started()) GTEST_SKIP() << "xcompmgr is not installed";
    Display* d = inspect.display();
    // A spawned process is not yet a working compositor. By convention the compositing manager of
    // screen 0 owns this selection, so the overlay is created only once there is an owner.
    ASSERT_TRUE(eventually([&] { return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != None; }));
    Probe backdrop(100, 100, 500, 400, false);
    log->setShapes(WindowKind::Overlay, agent::paintOverlay({click(200, 200)}, 1280, 800, 0, 0));
    const auto h = create(WindowKind::Overlay, "overlay", 0, 0, 1280, 800);
    EXPECT_TRUE(desktop->windows.composited(h));
    // The same colours as without a compositor: both ways of being translucent must look alike.
    EXPECT_TRUE(pixelNear(150, 150, blend(overlayBackground, white, 145)));
    EXPECT_TRUE(pixelNear(205, 213, blend(pointFill, white, 145)));
    inspect.screenshot(artifactPath("overlay-composited.png"));
    // The compositor is a local and stops when the test body ends, before TearDown, so the window
    // is destroyed here while the compositor still runs.
    ui->call([&] { desktop->windows.destroyWindow(h); });
    created.clear();
}

}  // namespace
}  // namespace orvane::x11::test

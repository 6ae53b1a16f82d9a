#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <random>

#include "agent/image_wait.h"
#include "agent/player.h"
#include "agent/preflight.h"
#include "agent/run_report.h"
#include "core/text/base64.h"
#include "core/vision/png.h"
#include "harness.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using platform::fake::Injection;
using test::Harness;
using test::key;

// Something like a desktop: panels, bars and strokes of "text".
vision::Image Desktop(unsigned seed, int w = 640, int h = 400) {
    std::mt19937 rng(seed);
    vision::Image im(w, h);
    auto fill = [&](int x, int y, int fw, int fh, uint32_t c) {
        for (int j = std::max(0, y); j < std::min(h, y + fh); ++j)
            for (int i = std::max(0, x); i < std::min(w, x + fw); ++i) {
                uint8_t* p = im.row(j) + i * 4;
                p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF, p[3] = 255;
            }
    };
    fill(0, 0, w, h, 0x3A6EA5);
    for (int k = 0; k < 5; ++k) {
        const int x = rng() % (w - 120), y = rng() % (h - 90), ww = 100 + rng() % 200, hh = 80 + rng() % 120;
        fill(x, y, ww, hh, 0xF0F0F0);
        fill(x, y, ww, 14, 0x2B579A);
        for (int s = 0; s < ww * hh / 40; ++s)
            fill(x + rng() % ww, y + 16 + rng() % (hh - 16), 1 + rng() % 5, 1 + rng() % 3, rng() & 0xFFFFFF);
    }
    return im;
}

vision::Image Cut(const vision::Image& from, int x, int y, int w, int h) {
    vision::Image out(w, h);
    for (int j = 0; j < h; ++j) std::memcpy(out.row(j), from.row(y + j) + x * 4, static_cast<size_t>(w) * 4);
    return out;
}

vision::Image With(vision::Image screen, const vision::Image& what, int x, int y) {
    for (int j = 0; j < what.Height; ++j)
        std::memcpy(screen.row(y + j) + x * 4, what.row(j), static_cast<size_t>(what.Width) * 4);
    return screen;
}

vision::Image Noisy(vision::Image im, int amount) {
    std::mt19937 rng(5);
    for (size_t i = 0; i < im.Pixels.size(); ++i)
        if (i % 4 != 3)
            im.Pixels[i] = static_cast<uint8_t>(std::clamp(int(im.Pixels[i]) + int(rng() % (2 * amount + 1)) - amount, 0, 255));
    return im;
}

// A detailed piece of another screen: on the test's screens only where put.
vision::Image PickPicture() {
    const vision::Image other = Desktop(99);
    for (int y = 0; y + 40 <= other.Height; y += 8)
        for (int x = 0; x + 48 <= other.Width; x += 8) {
            vision::Image piece = Cut(other, x, y, 48, 40);
            int edges = 0;
            for (int j = 0; j < 40; ++j)
                for (int i = 1; i < 48; ++i) edges += piece.row(j)[i * 4] != piece.row(j)[i * 4 - 4];
            if (edges > 150) return piece;
        }
    return Cut(other, 0, 0, 48, 40);
}

const vision::Image& Picture() {
    static const vision::Image p = PickPicture();
    return p;
}

// The screen shows `before` until `at`, `after` from then (cut to the grab).
platform::fake::Screen::FrameScript Changes(std::chrono::milliseconds at, vision::Image before,
                                                 vision::Image after) {
    return [=](platform::ScreenRect r, std::chrono::nanoseconds t) -> Result<vision::Image> {
        const vision::Image& shown = t < at ? before : after;
        return Cut(shown, r.left, r.top, r.width, r.height);
    };
}

timeline::Event ImageWait(std::string until = "appears", int64_t ms = 2000) {
    timeline::Event e;
    e.Type = "wait_image";
    e.Image = text::Base64Encode(vision::EncodePng(Picture().view()).value());
    e.Until = std::move(until);
    e.Ms = ms;
    e.DelayMs = 30;
    return e;
}

template <class F>
timeline::Event ImageWaitWith(F change) {
    timeline::Event e = ImageWait();
    change(e);
    return e;
}

// A window of "app.exe" whose client area was at (100, 50) when the step
// was made and is at (200, 120) now, 400×250.
timeline::WindowInfo Moved() { return {.handle = 7, .exe = "app.exe", .left = 200, .top = 120, .width = 400, .height = 250}; }

timeline::Event InWindow(int64_t x, int64_t y, int64_t w, int64_t h, std::string action, int64_t ms = 2000) {
    timeline::Event e = ImageWait("appears", ms);
    e.X = x, e.Y = y, e.W = w, e.H = h, e.Action = std::move(action);
    timeline::WindowTarget t;
    t.Exe = "app.exe";
    t.Origin = timeline::ScreenPoint{100, 50};
    e.Window = t;
    return e;
}

struct Case {
    const char* name;
    timeline::Event wait;  // between a key press at 0 and its release 20 ms after the wait
    platform::fake::Screen::FrameScript screen;
    std::vector<int64_t> injectedAt;    // ms; a failed run's release comes when it ends
    std::vector<Injection> action;      // what the wait sent between the press and the release
    std::string error;                  // empty: the run finishes
    agent::ImageSeen seen;
    std::vector<timeline::WindowInfo> windows = {};  // the desktop's, front to back
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const vision::Image& Screen() {
    static const vision::Image s = Desktop(7);
    return s;
}

// The percent the noisy copy used below scores.
int NoisyPercent() {
    vision::Matcher m(Picture().view());
    return vision::ScorePercent(m.find(Noisy(With(Screen(), Picture(), 300, 200), 30).view()).Score);
}

Injection Cursor(int x, int y) { return {Injection::Kind::Cursor, x, y}; }
Injection Button(uint32_t flags) { return {Injection::Kind::Mouse, 0, 0, 0, false, flags}; }

std::vector<Case> Cases() {
    using namespace platform::mouseflag;
    const vision::Image shown = With(Screen(), Picture(), 300, 200);
    const vision::Image big = With(Screen(), vision::Resize(Picture().view(), 60, 50), 300, 200);
    const int noisy = NoisyPercent();
    const auto at = [](int64_t ms) { return ms; };
    return {
        {"found, clicked at its centre plus the offset", ImageWaitWith([](timeline::Event& e) {
             e.Action = "click", e.Dx = 5, e.Dy = -3;
         }),
         Changes(150ms, Screen(), shown), {0, at(150), at(150), at(150), at(170)},
         {Cursor(300 + 24 + 5, 200 + 20 - 3), Button(LeftDown), Button(LeftUp)}, "", {2, true, 100, 300, 200}},
        {"right-clicked", ImageWaitWith([](timeline::Event& e) { e.Action = "right_click"; }),
         Changes(0ms, shown, shown), {0, 30, 30, 30, 50}, {Cursor(324, 220), Button(RightDown), Button(RightUp)}, "",
         {2, true, 100, 300, 200}},
        {"double-clicked", ImageWaitWith([](timeline::Event& e) { e.Action = "double_click"; }),
         // The second click a double-click step's gap after the first; the
         // next step counts from its end.
         Changes(0ms, shown, shown), {0, 30, 30, 30, 80, 80, 80, 100},
         {Cursor(324, 220), Button(LeftDown), Button(LeftUp), Cursor(324, 220), Button(LeftDown), Button(LeftUp)}, "",
         {2, true, 100, 300, 200}},
        {"moved to", ImageWaitWith([](timeline::Event& e) { e.Action = "move"; }), Changes(0ms, shown, shown),
         {0, 30, 50}, {Cursor(324, 220)}, "", {2, true, 100, 300, 200}},
        {"not found in its time", ImageWait("appears", 500), Changes(0ms, Screen(), Screen()), {0, 530}, {},
         "2: 화면에서 그림이 500ms 동안 나타나지 않았어요: 가장 비슷한 곳 ", {2, false}},
        {"at the threshold", ImageWaitWith([&](timeline::Event& e) { e.Threshold = noisy; }),
         Changes(0ms, Noisy(shown, 30), Noisy(shown, 30)), {0, 50}, {}, "", {2, true, noisy, 300, 200}},
        {"a percent short of it", ImageWaitWith([&](timeline::Event& e) { e.Threshold = noisy + 1, e.Ms = 100; }),
         Changes(0ms, Noisy(shown, 30), Noisy(shown, 30)), {0, 130}, {},
         "2: 화면에서 그림이 100ms 동안 나타나지 않았어요: 가장 비슷한 곳 " + std::to_string(noisy) + " % (300, 200)",
         {2, false, noisy, 300, 200}},
        {"shown at 125 % with the range on", ImageWaitWith([](timeline::Event& e) { e.ScaleMin = 80, e.ScaleMax = 150; }),
         Changes(0ms, big, big), {0, 50}, {}, "", {2, true, 100, 300, 200}},
        {"shown at 125 % without it", ImageWait("appears", 100), Changes(0ms, big, big), {0, 130}, {},
         "2: 화면에서 그림이 100ms 동안 나타나지 않았어요: 가장 비슷한 곳 ", {2, false}},
        {"goes away", ImageWait("disappears"), Changes(300ms, shown, Screen()), {0, 320}, {}, "", {2, true}},
        {"never goes away", ImageWait("disappears", 200), Changes(0ms, shown, shown), {0, 230}, {},
         "2: 화면에서 그림이 200ms 동안 사라지지 않았어요: 가장 비슷한 곳 100 % (300, 200)", {2, false, 100, 300, 200}},
        {"found in its area", ImageWaitWith([](timeline::Event& e) { e.X = 250, e.Y = 150, e.W = 200, e.H = 150; }),
         Changes(0ms, shown, shown), {0, 50}, {}, "", {2, true, 100, 300, 200}},
        {"outside its area", ImageWaitWith([](timeline::Event& e) { e.X = 0, e.Y = 0, e.W = 200, e.H = 150, e.Ms = 50; }),
         Changes(0ms, shown, shown), {0, 80}, {},
         "2: (0, 0, 200×150) 영역에서 그림이 50ms 동안 나타나지 않았어요: 가장 비슷한 곳 ", {2, false}},
        {"an unreadable screen", ImageWait("appears", 50),
         [](platform::ScreenRect, std::chrono::nanoseconds) -> Result<vision::Image> { return Error("BadMatch"); },
         {0, 80}, {}, "2: 화면에서 그림이 50ms 동안 나타나지 않았어요 (화면을 읽지 못했어요: BadMatch)", {2, false}},
        // The window stood at (100, 50) when the step was made and is at
        // (200, 120) now: the area follows it, the click lands on the
        // picture, and the report names the place in the window.
        {"a picture in a window-relative area", InWindow(80, 60, 200, 150, "click"), Changes(0ms, shown, shown),
         {0, 30, 30, 30, 50}, {Cursor(324, 220), Button(LeftDown), Button(LeftUp)}, "", {2, true, 100, 100, 80},
         {Moved()}},
        {"in the whole client area of its window", InWindow(0, 0, 0, 0, "move"), Changes(0ms, shown, shown),
         {0, 30, 50}, {Cursor(324, 220)}, "", {2, true, 100, 100, 80}, {Moved()}},
        {"outside the window's area", InWindow(0, 0, 90, 70, "click", 50), Changes(0ms, shown, shown), {0, 80}, {},
         "2: app.exe 창의 (0, 0, 90×70) 영역에서 그림이 50ms 동안 나타나지 않았어요: 가장 비슷한 곳 ", {2, false},
         {Moved()}},
    };
}

class ImageWaitRun : public ::testing::TestWithParam<Case> {};

TEST_P(ImageWaitRun, GoesOnFromTheFindOrSaysHowCloseItCame) {
    const auto& c = GetParam();
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.screen.setScreen({0, 0, 640, 400});
    h.desktop.screen.scriptFrames(c.screen);
    h.desktop.programs.setTopWindows(c.windows);
    h.start();
    h.setEvents({key("key_down", 65), c.wait, key("key_up", 65, 20)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    std::vector<int64_t> at;
    for (auto t : h.desktop.injector.injectionTimes()) at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
    EXPECT_EQ(at, c.injectedAt);
    auto sent = h.desktop.injector.injections();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(std::vector<Injection>(sent.begin() + 1, sent.end() - 1), c.action);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    const auto f = h.agent.lastRun()->figures();
    EXPECT_EQ(f.error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(f.error.empty(), c.error.empty()) << f.error;
    EXPECT_EQ(f.ended, c.error.empty() ? agent::RunEnd::Finished : agent::RunEnd::Failed);
    ASSERT_EQ(f.images.size(), 1u);
    EXPECT_EQ(f.images[0].found, c.seen.found);
    if (c.seen.score) {
        EXPECT_EQ(f.images[0], c.seen);
    }
    if (c.error.empty()) {
        EXPECT_EQ(f.maxLateMs, 0);  // the schedule goes on from the find
    }
    // A miss keeps what the area showed, its corner as the step names places.
    if (const auto missed = h.agent.lastRun()->missed()) {
        EXPECT_FALSE(c.error.empty());
        EXPECT_EQ(std::vector<int64_t>({missed->step(), missed->x(), missed->y()}),
                  std::vector<int64_t>({2, c.wait.X, c.wait.Y}));
        EXPECT_EQ(missed->seen().Width, c.wait.W ? c.wait.W : c.wait.Window ? 400 : 512);
    } else {
        EXPECT_TRUE(c.error.empty() || c.error.find("화면을 읽지 못했어요") != std::string::npos) << c.error;
    }
    // Each look grabs the step's area (the whole screen without one), a
    // window's where the window is now.
    const int dx = c.wait.Window ? c.windows.at(0).left : 0, dy = c.wait.Window ? c.windows.at(0).top : 0;
    for (const auto& [when, r] : h.desktop.screen.grabs()) {
        if (c.wait.W) {
            EXPECT_EQ(std::vector<int>({r.left, r.top, r.width, r.height}),
                      std::vector<int>({int(c.wait.X) + dx, int(c.wait.Y) + dy, int(c.wait.W), int(c.wait.H)}));
        } else if (c.wait.Window) {
            EXPECT_EQ(std::vector<int>({r.left, r.top, r.width, r.height}),
                      std::vector<int>({dx, dy, c.windows[0].width, c.windows[0].height}));
        } else {
            EXPECT_EQ(r.width, 640);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ImageWaitRun, ::testing::ValuesIn(Cases()), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A picture wait follows its outcome rules as a colour wait does: not seen
// in its time, the flow jumps to a fallback; seen, the action is done at
// the place found and then the flow jumps.
TEST(ImageWaitOutcomes, ATimeOutJumpsAndASuccessActsThenJumps) {
    using namespace platform::mouseflag;
    const vision::Image shown = With(Screen(), Picture(), 300, 200);
    auto fallback = key("key_down", 'F', 10);
    fallback.Label = "fallback";
    auto after = key("key_down", 'B', 10);
    for (bool seen : {false, true}) {
        Harness h;
        h.desktop.clock.useVirtualWaits();
        h.desktop.screen.setScreen({0, 0, 640, 400});
        h.desktop.screen.scriptFrames(seen ? Changes(0ms, shown, shown) : Changes(0ms, Screen(), Screen()));
        h.start();
        auto wait = ImageWaitWith([](timeline::Event& e) {
            e.Ms = 100, e.Action = "click";
            e.OnTimeout = "jump", e.OnTimeoutTo = "fallback";
            e.OnFound = "jump", e.OnFoundTo = "fallback";
        });
        h.setEvents({wait, after, fallback});
        ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
        h.agent.joinWorkers();
        const auto f = h.agent.lastRun()->figures();
        EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
        std::vector<Injection> want;
        if (seen) want = {Cursor(324, 220), Button(LeftDown), Button(LeftUp)};
        want.push_back({Injection::Kind::Key, 0, 0, 'F', false});
        want.push_back({Injection::Kind::Key, 0, 0, 'F', true});  // released as the run ends
        EXPECT_EQ(h.desktop.injector.injections(), want) << seen;
        ASSERT_EQ(f.outcomes.size(), 1u);
        EXPECT_EQ(f.outcomes[0].on, seen ? "found" : "timeout");
    }
}

// A run for a minute ends at its minute inside a long picture wait, as
// finished, not at the wait's own time nor as failed.
TEST(ImageWaitOutcomes, ARunForSomeMinutesEndsInsideTheWait) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.screen.setScreen({0, 0, 640, 400});
    h.desktop.screen.scriptFrames(Changes(0ms, Screen(), Screen()));
    h.start();
    // The wait begins a second before the end: a hundred looks, not thousands.
    h.setEvents({key("key_down", 'A', 59000), ImageWait("appears", 600000)});
    ASSERT_FALSE(agent::play(h.agent, {.repeat = 1, .minutes = 1}));
    h.agent.joinWorkers();
    const auto f = h.agent.lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    EXPECT_EQ(h.desktop.clock.elapsed(), 60s);
}

TEST(ImageWaitLooksAdapt, ALookThatCostsLongComesLessOften) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.screen.setScreen({0, 0, 640, 400});
    h.desktop.screen.scriptFrames(Changes(0ms, Screen(), Screen()));
    h.desktop.screen.setGrabCost(4ms);  // each look takes 4 ms of the run's clock
    h.start();
    h.setEvents({ImageWait("appears", 1000)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    const auto grabs = h.desktop.screen.grabs();
    ASSERT_GT(grabs.size(), 5u);
    for (size_t i = 1; i + 1 < grabs.size(); ++i) EXPECT_EQ(grabs[i].first - grabs[i - 1].first, agent::lookEvery(4ms));
}

// A session that shows no program the screen (Wayland) ends the run at the
// picture step with its reason, looking at nothing.
TEST(ImageWaitSession, ASessionThatCannotSeeThePictureFailsAtOnce) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.screen.setScreen({0, 0, 640, 400});
    h.desktop.session.setLimits({.pictures = "no pictures"});
    h.start();
    h.setEvents({key("key_down", 65), ImageWait("appears", 600000), key("key_up", 65)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    EXPECT_EQ(h.lastError(), "2: no pictures");
    EXPECT_TRUE(h.desktop.screen.grabs().empty());
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
}

TEST(ImageWaitStop, EndsTheWaitAtOnceAndSendsNothingMore) {
    Harness h;  // real waits
    h.desktop.screen.setScreen({0, 0, 640, 400});
    h.desktop.screen.scriptFrames(Changes(0ms, Screen(), Screen()));
    h.start();
    h.setEvents({key("key_down", 65), ImageWait("appears", 600000), key("key_up", 65)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    ASSERT_TRUE(test::eventually([&] { return h.desktop.screen.grabs().size() >= 3; }));
    h.desktop.hotkeys.pressF8();
    auto ended = std::async(std::launch::async, [&] { h.agent.joinWorkers(); });
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Stopped);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    EXPECT_EQ(h.desktop.injector.injections().size(), 2u);  // the press, and its release as the run ends
    EXPECT_EQ(h.lastError(), "");
}

TEST(ImageWaitPreflight, WarnsOfAPictureMissingOrStillThereAndLooksAtMostEightTimes) {
    Harness h;
    h.desktop.screen.setScreen({0, 0, 640, 400});
    const vision::Image shown = With(Screen(), Picture(), 300, 200);
    h.desktop.screen.scriptFrames(Changes(0ms, shown, shown));
    timeline::Event there = ImageWait("disappears"), missing = ImageWaitWith([](timeline::Event& e) {
        e.X = 0, e.Y = 0, e.W = 200, e.H = 150;  // the picture is elsewhere
    });
    agent::PreflightWarning present{"image_present"};
    present.count = 2, present.step = 1, present.score = 100, present.x = 300, present.y = 200;
    std::shared_ptr<const agent::MissedPicture> seen;
    const auto warnings =
        agent::preflight({there, missing, ImageWait(), there}, h.desktop.screen, h.desktop.session, "", &seen);
    ASSERT_EQ(warnings.size(), 2u);
    // What the first step warned of showed, made small, for the page.
    ASSERT_TRUE(seen);
    EXPECT_EQ(std::vector<int64_t>({seen->step(), seen->x(), seen->y(), seen->width(), seen->height()}),
              std::vector<int64_t>({1, 0, 0, 640, 400}));
    EXPECT_EQ(std::make_pair(seen->seen().Width, seen->seen().Height), std::make_pair(512, 320));
    EXPECT_EQ(warnings[0].code, "image_missing");
    EXPECT_EQ(std::vector<int64_t>({warnings[0].count, warnings[0].step}), std::vector<int64_t>({1, 2}));
    EXPECT_LT(warnings[0].score, 90);
    EXPECT_EQ(warnings[1], present);
    EXPECT_EQ(h.desktop.screen.grabs().size(), 4u);
    EXPECT_EQ(agent::preflight(timeline::Events(20, ImageWait()), h.desktop.screen, h.desktop.session), std::vector<agent::PreflightWarning>{});
    EXPECT_EQ(h.desktop.screen.grabs().size(), 4u + agent::maxPictureLooks);
}

// A picture in a window is looked for where the window is now, and its
// place said relative to it; a window not open is not looked in (its own
// warning tells of it).
TEST(ImageWaitPreflight, LooksInTheWindowWhereItIsNow) {
    Harness h;
    h.desktop.screen.setScreen({0, 0, 640, 400});
    const vision::Image shown = With(Screen(), Picture(), 300, 200);
    h.desktop.screen.scriptFrames(Changes(0ms, shown, shown));
    h.desktop.programs.setTopWindows({Moved()});
    timeline::Event there = InWindow(0, 0, 0, 0, "none");
    there.Until = "disappears";
    timeline::Event elsewhere = there;
    elsewhere.Window->Exe = "other.exe";
    std::shared_ptr<const agent::MissedPicture> seen;
    const auto warnings = agent::preflight({elsewhere, there, InWindow(0, 0, 90, 70, "none")}, h.desktop.screen,
                                           h.desktop.session, "", &seen);
    ASSERT_GE(warnings.size(), 2u);
    ASSERT_TRUE(seen);  // the window's whole client area, its corner in the window
    EXPECT_EQ(std::vector<int64_t>({seen->step(), seen->x(), seen->y(), seen->width(), seen->height()}),
              std::vector<int64_t>({2, 0, 0, 400, 250}));
    EXPECT_EQ(warnings[0].code, "image_missing");
    EXPECT_EQ(warnings[0].step, 3);
    agent::PreflightWarning present{"image_present"};
    present.count = 1, present.step = 2, present.score = 100, present.x = 100, present.y = 80;
    EXPECT_EQ(warnings[1], present);
    const auto grabs = h.desktop.screen.grabs();
    ASSERT_EQ(grabs.size(), 2u);
    EXPECT_EQ(std::vector<int>({grabs[0].second.left, grabs[0].second.top, grabs[0].second.width, grabs[0].second.height}),
              std::vector<int>({200, 120, 400, 250}));
}

timeline::Event In(int64_t x, int64_t y, int64_t w, int64_t h) {
    timeline::Event e = ImageWait();
    e.X = x, e.Y = y, e.W = w, e.H = h;
    return e;
}

TEST(ImageWaitArea, IsTheStepsRectangleOnTheScreenOrTheWholeScreen) {
    const agent::LookArea screen{-1920, 0, 3840, 1080};  // a monitor left of the main one
    EXPECT_EQ(agent::lookArea(In(0, 0, 0, 0), screen), screen);
    EXPECT_EQ(agent::lookArea(In(100, 50, 400, 300), screen), (agent::LookArea{100, 50, 400, 300}));
    EXPECT_EQ(agent::lookArea(In(-2000, -10, 400, 300), screen), (agent::LookArea{-1920, 0, 320, 290}));
    EXPECT_EQ(agent::lookArea(In(1800, 1000, 400, 300), screen), (agent::LookArea{1800, 1000, 120, 80}));
    EXPECT_TRUE(agent::lookArea(In(5000, 0, 400, 300), screen).empty());
    EXPECT_TRUE(agent::lookArea(In(0, -400, 400, 300), screen).empty());
}

// In a window the rectangle is relative to its client area and cut to it;
// w = h = 0 is the whole client area, cut to the screen.
TEST(ImageWaitArea, InAWindowIsRelativeToItsClientAreaAndCutToIt) {
    const agent::LookArea screen{0, 0, 1920, 1080};
    const timeline::WindowInfo w{.left = 1700, .top = 100, .width = 400, .height = 300};
    EXPECT_EQ(agent::lookArea(In(0, 0, 0, 0), screen, &w), (agent::LookArea{1700, 100, 220, 300}));
    EXPECT_EQ(agent::lookArea(In(10, 20, 100, 50), screen, &w), (agent::LookArea{1710, 120, 100, 50}));
    EXPECT_EQ(agent::lookArea(In(-50, 250, 100, 100), screen, &w), (agent::LookArea{1700, 350, 50, 50}));
    EXPECT_TRUE(agent::lookArea(In(0, 300, 100, 100), screen, &w).empty());  // below the client area
    const timeline::WindowInfo minimised{.left = -32000, .top = -32000, .width = 160, .height = 28, .minimized = true};
    EXPECT_TRUE(agent::lookArea(In(0, 0, 0, 0), screen, &minimised).empty());
}

// Waiting for a picture in a window whose input is posted: the click goes
// to the window at the place found, the cursor stays, the window stays
// behind; a plain window comes to the front before its picture is clicked,
// and one only watched never does.
TEST(ImageWaitInWindow, PostsTheActionOrBringsTheWindowForwardForIt) {
    const vision::Image shown = With(Screen(), Picture(), 300, 200);
    for (const char* how : {"background", "front", "watched"}) {
        Harness h;
        h.desktop.clock.useVirtualWaits();
        h.desktop.screen.setScreen({0, 0, 640, 400});
        h.desktop.screen.scriptFrames(Changes(0ms, shown, shown));
        h.desktop.programs.setTopWindows({Moved()});
        h.start();
        timeline::Event wait = InWindow(0, 0, 0, 0, std::string(how) == "watched" ? "none" : "click");
        wait.Window->Background = std::string(how) == "background";
        h.setEvents({wait});
        ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
        h.agent.joinWorkers();
        EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Finished) << how;
        const auto posted = h.desktop.programs.posted();
        if (wait.Window->Background) {
            ASSERT_EQ(posted.size(), 3u);  // the move there, the press and the release
            for (const auto& p : posted)
                EXPECT_EQ(std::vector<int>({int(p.window), p.x, p.y}), std::vector<int>({7, 324, 220}));
            EXPECT_TRUE(h.desktop.injector.injections().empty());
        } else {
            EXPECT_TRUE(posted.empty());
        }
        const bool forward = std::string(how) == "front";
        EXPECT_EQ(h.desktop.programs.broughtToFront(), forward ? std::vector<uint64_t>{7} : std::vector<uint64_t>{}) << how;
    }
}

TEST(ImageWaitLooks, ComeEvery10msOrTwentyTimesWhatALookCosts) {
    using std::chrono::microseconds, std::chrono::milliseconds;
    EXPECT_EQ(agent::lookEvery(microseconds(200)), milliseconds(10));
    EXPECT_EQ(agent::lookEvery(microseconds(500)), milliseconds(10));
    EXPECT_EQ(agent::lookEvery(milliseconds(4)), milliseconds(80));
    EXPECT_EQ(agent::lookEvery(milliseconds(60)), milliseconds(1200));  // a 512x512 picture over 50-200 %
    EXPECT_EQ(agent::lookEvery(milliseconds(300)), milliseconds(2000));
}

// A look kept waiting once (a busy machine) leaves the next ones as often
// as before; a search that costs more every time spaces them out once the
// cheaper looks are past.
TEST(ImageWaitLooks, FollowTheLeastOfTheLastFewCosts) {
    using std::chrono::microseconds, std::chrono::milliseconds;
    agent::LookCosts costs;
    EXPECT_EQ(costs.least(), std::chrono::nanoseconds{});
    costs.add(microseconds(400));
    costs.add(milliseconds(30));
    EXPECT_EQ(agent::lookEvery(costs.least()), milliseconds(10));
    for (size_t i = 2; i < agent::LookCosts::kept; ++i) costs.add(milliseconds(4));
    EXPECT_EQ(agent::lookEvery(costs.least()), milliseconds(10));  // one cheap look still among the last
    costs.add(milliseconds(4));
    EXPECT_EQ(agent::lookEvery(costs.least()), milliseconds(80));
}

// On the run's clock: one slow grab among quick ones does not stretch the
// wait's looks.
TEST(ImageWaitLooksAdapt, ALookKeptWaitingOnceLeavesTheNextOnesOnTime) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.screen.setScreen({0, 0, 640, 400});
    int grabs = 0;
    h.desktop.screen.scriptFrames([&](platform::ScreenRect r, std::chrono::nanoseconds) -> Result<vision::Image> {
        // The fifth grab is kept waiting 30 ms (a cost set here is the next
        // grab's); the others take no time.
        h.desktop.screen.setGrabCost(++grabs == 4 ? 30ms : 0ms);
        return Cut(Screen(), r.left, r.top, r.width, r.height);
    });
    h.start();
    h.setEvents({ImageWait("appears", 300)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    const auto looks = h.desktop.screen.grabs();
    ASSERT_GT(looks.size(), 8u);
    EXPECT_EQ(looks[5].first - looks[4].first, 30ms);  // late: the next look at once
    for (size_t i = 6; i < 9; ++i) EXPECT_EQ(looks[i].first - looks[i - 1].first, 10ms) << i;
}

TEST(ImageWaitSeen, TheShownPercentMeetsTheThreshold) {
    timeline::Event e = ImageWait();
    e.Threshold = 90;
    EXPECT_TRUE(agent::seen({0.9, 0, 0, 4, 4, 100}, e));
    EXPECT_TRUE(agent::seen({0.9999, 0, 0, 4, 4, 100}, e));
    EXPECT_FALSE(agent::seen({0.8999, 0, 0, 4, 4, 100}, e));
    EXPECT_FALSE(agent::seen(vision::Found{}, e));  // no place: an area smaller than the picture
    e.Threshold = 100;
    EXPECT_FALSE(agent::seen({0.9999, 0, 0, 4, 4, 100}, e));
    EXPECT_TRUE(agent::seen({1.0, 0, 0, 4, 4, 100}, e));
}

TEST(ImageWaitMessage, SaysWhatWasLookedForAndHowCloseItCame) {
    timeline::Event whole = ImageWait();
    whole.Ms = 10000;
    EXPECT_EQ(agent::imageTimeoutMessage(3, whole, vision::Found{0.8271, 640, 300, 64, 64, 100}, std::nullopt),
              "3: 화면에서 그림이 10000ms 동안 나타나지 않았어요: 가장 비슷한 곳 82 % (640, 300)");
    timeline::Event area = In(100, 50, 400, 300);
    area.Until = "disappears";
    EXPECT_EQ(agent::imageTimeoutMessage(7, area, vision::Found{0.97, 120, 80, 64, 64, 100}, std::nullopt),
              "7: (100, 50, 400×300) 영역에서 그림이 2000ms 동안 사라지지 않았어요: 가장 비슷한 곳 97 % (120, 80)");
    EXPECT_EQ(agent::imageTimeoutMessage(1, whole, vision::Found{}, std::nullopt),
              "1: 화면에서 그림이 10000ms 동안 나타나지 않았어요: 찾을 영역이 그림보다 작아요");
    timeline::Event inWindow = InWindow(10, 20, 200, 100, "none", 10000);
    inWindow.Window->Title = "제목 없음 - 메모장", inWindow.Window->Exe = "notepad.exe";
    EXPECT_EQ(agent::imageTimeoutMessage(4, inWindow, vision::Found{0.5, 30, 40, 64, 64, 100}, std::nullopt),
              "4: 제목 없음 - 메모장 (notepad.exe) 창의 (10, 20, 200×100) 영역에서 그림이 10000ms 동안 나타나지 "
              "않았어요: 가장 비슷한 곳 50 % (30, 40)");
    inWindow.W = inWindow.H = 0;
    EXPECT_EQ(agent::imageTimeoutMessage(4, inWindow, std::nullopt, Error("BadMatch")),
              "4: 제목 없음 - 메모장 (notepad.exe) 창에서 그림이 10000ms 동안 나타나지 않았어요 (화면을 읽지 못했어요: "
              "BadMatch)");
    EXPECT_EQ(agent::imageTimeoutMessage(2, whole, std::nullopt, Error("BadMatch")),
              "2: 화면에서 그림이 10000ms 동안 나타나지 않았어요 (화면을 읽지 못했어요: BadMatch)");
}

}  // namespace
}  // namespace orvane

#include <algorithm>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include "agent/overlay.h"
#include "agent/player.h"
#include "core/storage/workspace.h"
#include "core/timeline/picture.h"
#include "harness.h"
#include "platform/input_codes.h"

namespace orvane {
namespace {

using platform::Shape;
using platform::WindowKind;
using test::Harness;
using test::click;

namespace wm = platform::wm;
namespace vk = platform::vk;
namespace mk = platform::mk;

int64_t pack(int32_t x, int32_t y) {
    // Packs a point as a mouse message's lParam, x in the low 16 bits and y in the high ones. The
    // mask keeps a negative x from spilling into y. (1420, 300) becomes 0x012C058C.
    return static_cast<int64_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | (x & 0xFFFF));
}

TEST(EventIndexNear, ReachTiesAndTypes) {
    Harness h;
    auto mv = test::step("move");
    mv.X = 1000, mv.Y = 1000;
    // The move step takes index 2, so the expected results are positions in the whole list and not
    // among the clicks: (120, 300) lies 20 px from the steps at 4 and 5.
    h.setEvents({click(100, 100), click(200, 100), mv, click(100, 100), click(100, 300), click(140, 300)});
    struct Case {
        int64_t x, y, want;
    } cases[] = {
        {144, 100, 0},     // 44 px: within reach
        {145, 100, -1},    // 45 px: out of reach (and 55 px from the next point)
        {100, 145, -1},    // 45 px straight down
        {170, 100, 1},     // the nearer of two in reach
        {100, 100, 0},     // two points on the same spot: the earlier
        {120, 300, 4},     // equally near: the earlier
        {1000, 1000, -1},  // only click steps are hit
    };
    for (const auto& c : cases)
        EXPECT_EQ(agent::eventIndexNear(h.agent, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(PaintOverlay, BackgroundTextsAndNumberedClickPoints) {
    auto mv = test::step("move");
    timeline::Events events{mv, click(-300, 50), test::step("wait"), click(10, 20)};
    auto shapes = agent::paintOverlay(events, 3000, 1000, -1920, 0);
    ASSERT_EQ(shapes.size(), 10u);
    EXPECT_EQ(shapes[0].kind, Shape::Kind::FillRect);
    EXPECT_EQ(std::tie(shapes[0].right, shapes[0].bottom, shapes[0].color),
              std::make_tuple(3000, 1000, 0x241B14u));
    EXPECT_EQ(shapes[1].text, "Orvane | 원하는 위치를 클릭해 좌표 추가 / 원형 아이콘 드래그하여 이동");
    EXPECT_EQ(std::tie(shapes[1].x, shapes[1].y), std::make_tuple(28, 20));
    EXPECT_EQ(shapes[2].text, "우클릭: 좌표 삭제     Enter 또는 Esc: 편집 종료     F8: 긴급 중지");
    EXPECT_EQ(shapes[3].kind, Shape::Kind::Ellipse);
    EXPECT_EQ(std::tie(shapes[3].left, shapes[3].top, shapes[3].right, shapes[3].bottom, shapes[3].color),
              std::make_tuple(1620 - 19, 50 - 19, 1620 + 19, 50 + 19, 0xF58E27u));
    EXPECT_EQ(std::tie(shapes[4].text, shapes[4].x, shapes[4].y, shapes[4].color),
              std::make_tuple(std::string("1"), 1620 - 7, 50 - 9, 0u));
    EXPECT_EQ(shapes[6].text, "2");
    EXPECT_EQ(shapes[7].text, "가운데 버튼 또는 C: 그 자리의 지금 색이 나타날 때까지 기다리기");
    EXPECT_EQ(std::tie(shapes[7].x, shapes[7].y), std::make_tuple(28, 70));
    EXPECT_EQ(shapes[8].text, "Shift+드래그: 그 부분의 그림이 다시 나타날 때까지 기다리기");
    EXPECT_EQ(std::tie(shapes[8].x, shapes[8].y), std::make_tuple(28, 95));
    EXPECT_EQ(shapes[9].text, "W: 좌표를 그 아래 창에 맞추기 (창이 움직여도 따라가요) / 다시 W: 화면 좌표로");
    EXPECT_EQ(std::tie(shapes[9].x, shapes[9].y), std::make_tuple(28, 120));
}

TEST(PaintOverlay, ColorWaitsAsSquaresOfTheirColour) {
    timeline::Events events{test::colorWait(-300, 50, "#102030"), click(10, 20)};
    auto shapes = agent::paintOverlay(events, 3000, 1000, -1920, 0);
    ASSERT_EQ(shapes.size(), 10u);
    EXPECT_EQ(std::tie(shapes[3].kind, shapes[3].left, shapes[3].top, shapes[3].right, shapes[3].bottom, shapes[3].color),
              std::make_tuple(Shape::Kind::FillRect, 1620 - 11, 50 - 11, 1620 + 11, 50 + 11, 0u));
    EXPECT_EQ(std::tie(shapes[4].left, shapes[4].bottom, shapes[4].color), std::make_tuple(1620 - 9, 50 + 9, 0x302010u));
    EXPECT_EQ(shapes[6].text, "1");  // clicks keep their own numbers
}

TEST(PaintOverlay, AtMost500Points) {
    timeline::Events events(600, click(1, 1));
    auto shapes = agent::paintOverlay(events, 10, 10, 0, 0);
    EXPECT_EQ(shapes.size(), 6u + 2 * 500);
    EXPECT_EQ(shapes[shapes.size() - 4].text, "500");
}

TEST(PaintIndicator, RedBarWithText) {
    auto shapes = agent::paintIndicator(210, 45);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].color, 0x3636C8u);
    EXPECT_EQ(shapes[1].text, "● 녹화 중  |  F8 중지");
    EXPECT_EQ(std::tie(shapes[1].x, shapes[1].y, shapes[1].color), std::make_tuple(14, 13, 0xFFFFFFu));
}

class OverlayEditing : public ::testing::Test {
protected:
    void SetUp() override {
        h.desktop.screen.setScreen({-1920, 0, 3200, 1080});
        h.start();
    }
    void open(timeline::Events events) {
        h.setEvents(std::move(events));
        ASSERT_FALSE(agent::startOverlay(h.agent));
    }
    // Client coordinates of a screen point.
    void send(uint32_t msg, int32_t sx, int32_t sy, uint64_t wParam = 0) {
        h.desktop.windows.windowMessage(WindowKind::Overlay, msg, wParam, pack(sx + 1920, sy));
        h.desktop.loop.sync();
    }
    Harness h;
};

TEST_F(OverlayEditing, OpensOverAllMonitorsAndPaintsAtOnce) {
    open({click(-300, 40)});
    auto w = h.desktop.windows.window(WindowKind::Overlay);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "Orvane 클릭 좌표 편집");
    EXPECT_EQ(std::tie(w->x, w->y, w->width, w->height), std::make_tuple(-1920, 0, 3200, 1080));
    ASSERT_GE(w->paints, 1);
    EXPECT_EQ(w->lastPaint.size(), 8u);  // background, five lines, one point
    EXPECT_EQ(h.mode(), agent::Mode::Overlay);
    EXPECT_TRUE(h.desktop.hotkeys.hotkeyRegistered());
    EXPECT_EQ(agent::startOverlay(h.agent)->message(), "다른 작업이 진행 중입니다");
}

TEST_F(OverlayEditing, ClickAddsDragMovesRightClickDeletes) {
    open({test::step("move")});
    send(wm::LButtonDown, -500, 300);
    auto events = h.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], click(-500, 300));
    EXPECT_EQ(h.desktop.windows.captured(), h.desktop.windows.all().begin()->first);
    send(wm::MouseMove, -480, 310, mk::LButton);
    send(wm::LButtonUp, -480, 310);
    EXPECT_EQ(h.events()[1].X, -480);
    EXPECT_EQ(h.events()[1].Y, 310);
    EXPECT_EQ(h.desktop.windows.captured(), 0u);
    send(wm::MouseMove, 0, 0, mk::LButton);  // no drag any more
    EXPECT_EQ(h.events()[1].X, -480);

    send(wm::LButtonDown, -480 + 44, 310);  // within reach: picks, adds nothing
    send(wm::LButtonUp, 0, 0);
    EXPECT_EQ(h.events().size(), 2u);
    send(wm::LButtonDown, -480 + 45, 310);  // out of reach: a new point
    send(wm::LButtonUp, 0, 0);
    EXPECT_EQ(h.events().size(), 3u);

    send(wm::RButtonDown, -480, 311);
    events = h.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Type, "move");
    EXPECT_EQ(events[1].X, -435);
    send(wm::RButtonDown, 1000, 1000);  // nothing in reach
    EXPECT_EQ(h.events().size(), 2u);
}

// A deleted point's label goes to the step after it, so the loop that
// jumps back to it still has its place and the macro still plays.
TEST_F(OverlayEditing, ADeletedPointHandsItsLabelOn) {
    auto first = click(100, 100);
    first.Label = "top";
    timeline::Event back;
    back.Type = "jump", back.To = "top", back.Times = 2;
    open({first, click(300, 300), back});
    send(wm::RButtonDown, 100, 100);
    auto events = h.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Label, "top");
    EXPECT_EQ(events[0].X, 300);
    EXPECT_FALSE(timeline::Validate(events));
    send(wm::RButtonDown, 300, 300);  // the last point: the step after it is the jump
    events = h.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Label, "top");
}

// The colour is read beneath the overlay at the picked point; the screen:
// #c08040 left of x = 0, unreadable right of x = 2000.
TEST_F(OverlayEditing, MiddleButtonOrCPicksTheColourThereAsAWait) {
    h.desktop.screen.scriptScreen([](int32_t x, int32_t, std::chrono::nanoseconds) -> Result<uint32_t> {
        if (x > 2000) return Error("no screen there");
        return x < 0 ? 0x4080C0u : 0u;
    });
    open({click(-500, 300)});
    send(wm::MButtonDown, -500, 300);  // on a click point too: a wait is added all the same
    // C: where the pointer is now, not where the overlay last saw it.
    send(wm::MouseMove, 40, 50);
    h.desktop.pointer.placePointer(platform::ScreenPoint{-700, 120});
    send(wm::KeyDown, 0, 0, vk::C);
    auto events = h.events();
    ASSERT_EQ(events.size(), 3u);
    auto want = test::colorWait(-500, 300, "#c08040", "appears", agent::pickedTolerance, agent::pickedWaitMs);
    EXPECT_EQ(events[1], want);
    want.X = -700, want.Y = 120;
    EXPECT_EQ(events[2], want);
    // A platform that cannot say where the pointer is: its last place on the overlay.
    h.desktop.pointer.placePointer(std::nullopt);
    send(wm::KeyDown, 0, 0, vk::C);
    ASSERT_EQ(h.events().size(), 4u);
    want.X = 40, want.Y = 50, want.Color = "#000000";
    EXPECT_EQ(h.events()[3], want);
    EXPECT_FALSE(timeline::Validate(events));
    EXPECT_EQ(h.mode(), agent::Mode::Overlay);

    send(wm::MButtonDown, 2500, 10);
    EXPECT_EQ(h.events().size(), 4u);
    EXPECT_EQ(h.lastError(), "화면 색을 읽지 못했습니다: no screen there");
}

// Shift and a drag cut a picture from the screen beneath the overlay: a
// wait for it to show again. The screen: each pixel's colour from its place.
TEST_F(OverlayEditing, ShiftAndADragCutAPictureToWaitFor) {
    const auto colourAt = [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 7), uint8_t(y * 3), uint8_t(x ^ y)}; };
    h.desktop.screen.scriptFrames([&](platform::ScreenRect r, std::chrono::nanoseconds) -> Result<vision::Image> {
        vision::Image im(r.width, r.height);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const auto c = colourAt(r.left + x, r.top + y);
                std::copy(c.begin(), c.end(), im.row(y) + x * 4);
                im.row(y)[x * 4 + 3] = 255;
            }
        return im;
    });
    open({click(-500, 300)});
    send(wm::LButtonDown, -552, 240, mk::Shift);  // drawn from its bottom-right corner
    send(wm::MouseMove, -580, 220, mk::LButton | mk::Shift);
    ASSERT_TRUE(h.desktop.windows.window(WindowKind::Overlay));
    EXPECT_EQ(h.desktop.windows.window(WindowKind::Overlay)->lastPaint.size(), 8u + 4);  // the outline
    send(wm::LButtonUp, -600, 200);
    auto events = h.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], click(-500, 300));  // no point added, none dragged
    const timeline::Event& cut = events[1];
    EXPECT_EQ(cut.Type, "wait_image");
    EXPECT_EQ(cut.Until, "appears");
    EXPECT_EQ(cut.Ms, agent::pickedWaitMs);
    EXPECT_EQ(std::vector<int64_t>({cut.X, cut.Y, cut.W, cut.H}), std::vector<int64_t>({0, 0, 0, 0}));
    auto picture = timeline::DecodePicture(cut.Image);
    ASSERT_TRUE(picture.ok());
    ASSERT_EQ(std::make_pair(picture.value().Width, picture.value().Height), std::make_pair(48, 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const auto c = colourAt(-600 + x, 200 + y);
            ASSERT_TRUE(std::equal(c.begin(), c.end(), picture.value().row(y) + x * 4)) << x << "," << y;
        }
    EXPECT_FALSE(timeline::Validate(events));
    EXPECT_EQ(h.desktop.windows.captured(), 0u);

    send(wm::LButtonDown, 0, 0, mk::Shift);  // a slip of the hand: nothing
    send(wm::LButtonUp, 3, 3);
    EXPECT_EQ(h.events().size(), 2u);
    send(wm::LButtonDown, 0, 0, mk::Shift);
    send(wm::LButtonUp, 513, 10);
    EXPECT_EQ(h.events().size(), 2u);
    EXPECT_EQ(h.lastError(), "그림은 512×512 픽셀까지 잘라 낼 수 있어요");
    EXPECT_EQ(h.mode(), agent::Mode::Overlay);
}

// Window A's client area starts at (-1800, 100) on the left monitor.
TEST_F(OverlayEditing, WMakesAPointFollowTheWindowBeneathAndBackAgain) {
    timeline::WindowInfo a;
    a.handle = 7, a.exe = "probe.exe", a.cls = "ProbeA", a.title = "제목 없음 - 메모장";
    a.left = -1800, a.top = 100, a.width = 600, a.height = 400;
    h.desktop.programs.setTopWindows({a});
    open({click(-1700, 200), click(500, 500)});
    h.desktop.pointer.placePointer(platform::ScreenPoint{-1695, 203});
    send(wm::KeyDown, 0, 0, vk::W);
    auto e = h.events()[0];
    ASSERT_TRUE(e.Window);
    EXPECT_EQ(std::tie(e.X, e.Y), std::make_tuple(100, 100));
    EXPECT_EQ(e.Window->Exe, "probe.exe");
    EXPECT_EQ(e.Window->Class, "ProbeA");
    EXPECT_EQ(e.Window->Title, "제목 없음 - 메모장");
    EXPECT_EQ(e.Window->TitleMatch, "any");
    EXPECT_EQ(e.Window->Origin, (timeline::ScreenPoint{-1800, 100}));
    EXPECT_FALSE(timeline::Validate(h.events()));
    // Shown, picked and dragged where it is on the screen, kept relative.
    auto painted = h.desktop.windows.window(WindowKind::Overlay)->lastPaint;
    EXPECT_TRUE(std::any_of(painted.begin(), painted.end(),
                            [](const Shape& s) { return s.text == "창" && s.x == 220 + 20 && s.y == 200 - 30; /* client coordinates */ }));
    send(wm::LButtonDown, -1700, 200);
    send(wm::MouseMove, -1650, 250, mk::LButton);
    send(wm::LButtonUp, -1650, 250);
    EXPECT_EQ(std::tie(h.events()[0].X, h.events()[0].Y), std::make_tuple(150, 150));
    EXPECT_EQ(h.events().size(), 2u);
    // Again: a point of the screen at the same place.
    h.desktop.pointer.placePointer(platform::ScreenPoint{-1650, 250});
    send(wm::KeyDown, 0, 0, vk::W);
    EXPECT_EQ(h.events()[0], click(-1650, 250));
    // Nothing beneath the other point: it stays, and the page hears why.
    h.desktop.pointer.placePointer(platform::ScreenPoint{500, 500});
    send(wm::KeyDown, 0, 0, vk::W);
    EXPECT_EQ(h.events()[1], click(500, 500));
    EXPECT_EQ(h.lastError(), "이 위치 아래에서 창을 찾지 못했어요");
}

TEST_F(OverlayEditing, APointWhoseWindowIsClosedIsNeitherShownNorHit) {
    auto gone = click(10, 10);
    gone.Window.emplace();
    gone.Window->Exe = "gone.exe";
    open({gone});
    EXPECT_EQ(h.desktop.windows.window(WindowKind::Overlay)->lastPaint.size(), 6u);  // background and lines only
    send(wm::RButtonDown, 10, 10);
    EXPECT_EQ(h.events().size(), 1u);
}

TEST_F(OverlayEditing, FullListRefusesNewPointsButStillDrags) {
    timeline::Events full(timeline::MaxEvents, test::step("move"));
    full[5] = click(100, 100);
    open(full);
    send(wm::LButtonDown, 500, 500);
    EXPECT_EQ(h.events().size(), timeline::MaxEvents);
    send(wm::MButtonDown, 500, 500);
    EXPECT_EQ(h.events().size(), timeline::MaxEvents);
    EXPECT_EQ(h.desktop.windows.captured(), 0u);
    send(wm::LButtonDown, 100, 100);
    send(wm::MouseMove, 120, 130, mk::LButton);
    EXPECT_EQ(h.events()[5].X, 120);
}

TEST_F(OverlayEditing, DeletingDuringADragNeverMovesAnotherPoint) {
    open({click(100, 100), click(300, 300)});
    send(wm::LButtonDown, 300, 300);  // drag the second point
    // Deleting step 0 moves the dragged point from index 1 to 0, and the drag must follow it
    // there.
    send(wm::RButtonDown, 100, 100);  // delete the first while dragging
    send(wm::MouseMove, 320, 320, mk::LButton);
    auto events = h.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::tie(events[0].X, events[0].Y), std::make_tuple(320, 320));

    h.setEvents({click(100, 100), click(300, 300)});
    send(wm::LButtonDown, 100, 100);  // drag the first
    // Here the dragged point itself goes, and the other slides into its index 0. A drag that kept
    // the old index would pull that one from (300, 300) to (50, 50).
    send(wm::RButtonDown, 100, 100);  // delete it
    send(wm::MouseMove, 50, 50, mk::LButton);
    events = h.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::tie(events[0].X, events[0].Y), std::make_tuple(300, 300));
}

TEST_F(OverlayEditing, EnterEscAndCloseEndEditingAndSave) {
    const std::pair<uint32_t, uint64_t> endings[] = {{wm::KeyDown, vk::Return}, {wm::KeyDown, vk::Escape}, {wm::Close, 0}};
    for (auto [msg, wParam] : endings) {
        open({});
        send(wm::LButtonDown, 10, 10);
        h.desktop.windows.windowMessage(WindowKind::Overlay, wm::KeyDown, 65, 0);  // other keys change nothing
        h.desktop.loop.sync();
        EXPECT_EQ(h.mode(), agent::Mode::Overlay);
        h.desktop.windows.windowMessage(WindowKind::Overlay, msg, wParam, 0);
        h.desktop.loop.sync();
        EXPECT_EQ(h.mode(), agent::Mode::Idle);
        EXPECT_FALSE(h.desktop.windows.window(WindowKind::Overlay));
        EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
        auto saved = storage::Load(h.dir / "workspace.json");
        ASSERT_TRUE(saved.ok());
        EXPECT_EQ(*saved, (timeline::Events{click(10, 10)}));
    }
}

// The overlay's window may never get the keyboard (a background process is
// refused the foreground): Enter and Esc then arrive as hotkeys, and must end
// the editing exactly as the window's own keys do.
TEST_F(OverlayEditing, EnterAndEscWorkWithoutKeyboardFocus) {
    for (uint32_t vk : {13u, 27u}) {
        open({});
        EXPECT_TRUE(h.desktop.hotkeys.overlayKeysRegistered());
        send(wm::LButtonDown, 10, 10);
        h.desktop.hotkeys.pressKey(65);  // not a hotkey: reaches no window of the agent
        h.desktop.loop.sync();
        EXPECT_EQ(h.mode(), agent::Mode::Overlay);
        h.desktop.hotkeys.pressKey(vk);
        h.desktop.loop.sync();
        EXPECT_EQ(h.mode(), agent::Mode::Idle) << vk;
        EXPECT_FALSE(h.desktop.windows.window(WindowKind::Overlay));
        EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
        EXPECT_EQ(storage::Load(h.dir / "workspace.json")->size(), 1u);
        std::filesystem::remove(h.dir / "workspace.json");
    }
}

// Every way the overlay closes gives Enter and Esc back to other programs.
TEST_F(OverlayEditing, EveryCloseReleasesEnterAndEsc) {
    const std::pair<const char*, std::function<void()>> closes[] = {
        {"window Enter", [&] { h.desktop.windows.windowMessage(WindowKind::Overlay, wm::KeyDown, vk::Return, 0); }},
        {"hotkey Esc", [&] { h.desktop.hotkeys.pressKey(vk::Escape); }},
        {"close request", [&] { h.desktop.windows.windowMessage(WindowKind::Overlay, wm::Close, 0, 0); }},
        {"F8", [&] { h.desktop.hotkeys.pressF8(); }},
        {"stop", [&] { h.agent.stopAll(); }},
        {"shutdown path", [&] { h.desktop.loop.onUi([&] { h.loop->overlay().destroyOverlay(); }); }},
    };
    for (const auto& [name, close] : closes) {
        open({});
        ASSERT_TRUE(h.desktop.hotkeys.overlayKeysRegistered()) << name;
        close();
        h.desktop.loop.sync();
        EXPECT_EQ(h.mode(), agent::Mode::Idle) << name;
        EXPECT_FALSE(h.desktop.windows.window(WindowKind::Overlay)) << name;
        EXPECT_FALSE(h.desktop.hotkeys.overlayKeysRegistered()) << name;
    }
}

// An Enter or Esc hotkey that was queued when the overlay closed, or that
// comes while something else runs, stops nothing.
TEST_F(OverlayEditing, LateEnterStopsNothingElse) {
    h.setEvents({test::key("key_down", 65, 600000)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.desktop.loop.onUi([&] { h.loop->handle(platform::wm::Hotkey, platform::hotkeyEnter); });
    h.desktop.loop.onUi([&] { h.loop->handle(platform::wm::Hotkey, platform::hotkeyEscape); });
    EXPECT_EQ(h.mode(), agent::Mode::Playing);
    h.desktop.loop.onUi([&] { h.loop->handle(platform::wm::Hotkey, platform::hotkeyF8); });
    EXPECT_TRUE(test::eventually([&] { return h.mode() == agent::Mode::Idle; }));
}

// Another program holds Enter: the overlay still opens and its window's own
// keys still end it.
TEST_F(OverlayEditing, OverlayKeysRefusedLeavesTheWindowKeys) {
    h.desktop.hotkeys.failOverlayKeys("Hot key is already registered.");
    open({});
    EXPECT_FALSE(h.desktop.hotkeys.overlayKeysRegistered());
    EXPECT_EQ(h.lastError(), "");
    h.desktop.hotkeys.pressKey(vk::Return);
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Overlay);
    h.desktop.windows.windowMessage(WindowKind::Overlay, wm::KeyDown, vk::Return, 0);
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
}

TEST_F(OverlayEditing, F8ClosesAndSaves) {
    open({});
    send(wm::LButtonDown, 7, 8);
    h.desktop.hotkeys.pressF8();
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_FALSE(h.desktop.windows.window(WindowKind::Overlay));
    EXPECT_EQ(storage::Load(h.dir / "workspace.json")->size(), 1u);
}

TEST(OverlayFailures, WindowCreationFailure) {
    Harness h;
    h.desktop.windows.failWindows(true);
    h.start();
    auto err = agent::startOverlay(h.agent);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "화면 오버레이 생성에 실패했습니다");
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
    EXPECT_FALSE(h.workspaceExists());
}

TEST(OverlayFailures, ClassRegistrationFailureIsTheLastError) {
    Harness h;
    h.desktop.windows.failClassRegistration("Class already exists.");
    h.start();
    EXPECT_EQ(h.lastError(), "오버레이 클래스 등록 실패: Class already exists.");
    EXPECT_EQ(agent::startOverlay(h.agent)->message(), "화면 오버레이 생성에 실패했습니다");
}

TEST(OverlayFailures, DestroyWhilePlayingLeavesModeButSaves) {
    Harness h;
    h.start();
    h.setEvents({test::key("key_down", 65, 600000)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.desktop.loop.onUi([&] { h.loop->overlay().destroyOverlay(); });
    EXPECT_EQ(h.mode(), agent::Mode::Playing);
    EXPECT_TRUE(h.workspaceExists());
    h.agent.stopAll();
}

}  // namespace
}  // namespace orvane

// The wlroots backend against a real compositor (headless sway) with the
// observer window filling its one output.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "observer.h"
#include "platform/desktop.h"
#include "platform/input_codes.h"
#include "platform/wayland/wlr_injector.h"

namespace orvane::wayland {
namespace {

using namespace std::chrono_literals;
using test::Seen;
namespace mf = platform::mouseflag;

class Wlroots : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::observerLog().empty() || !std::getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "no compositor (tests/wayland/run starts one)";
        const size_t before = observer.lines();
        auto opened = WlrInjector::open();
        ASSERT_TRUE(opened) << opened.error().message();
        injector = std::move(*opened);
        // wev binds a new pointer and keyboard for each device that comes, and
        // what is sent while it does may miss it: the new keyboard's focus
        // comes last.
        ASSERT_TRUE(observer.waitForText("wl_keyboard] enter", before, 5s));
    }
    static std::vector<Seen> of(const std::vector<Seen>& all, Seen::Kind kind, size_t from) {
        return test::ofKind(all, kind, from);
    }
    test::Observer observer{test::observerLog()};
    std::unique_ptr<WlrInjector> injector;
};

// 1280x720, or in logical pixels what the run script scaled it to
// (ORVANE_WAYLAND_LAYOUT, "853x480" at scale 1.5).
TEST_F(Wlroots, TheLayoutIsTheHeadlessOutput) {
    LayoutRect want{0, 0, 1280, 720};
    if (const char* scaled = std::getenv("ORVANE_WAYLAND_LAYOUT"))
        ASSERT_EQ(std::sscanf(scaled, "%dx%d", &want.width, &want.height), 2) << scaled;
    EXPECT_EQ(injector->layout(), want);
}

TEST_F(Wlroots, ClickDragWheelAndKeysReachTheFocusedWindow) {
    const size_t from = observer.events().size();
    ASSERT_FALSE(injector->moveTo(400, 300));
    ASSERT_FALSE(injector->mouse(mf::LeftDown, 0));
    ASSERT_FALSE(injector->mouse(mf::LeftUp, 0));
    ASSERT_FALSE(injector->mouse(mf::RightDown, 0));  // a drag with the right button
    ASSERT_FALSE(injector->moveTo(600, 500));
    ASSERT_FALSE(injector->mouse(mf::RightUp, 0));
    ASSERT_FALSE(injector->mouse(mf::Wheel, static_cast<uint32_t>(-120)));  // one notch toward the user
    ASSERT_FALSE(injector->key(0xA0, false));                                // Shift, A
    ASSERT_FALSE(injector->key('A', false));
    ASSERT_FALSE(injector->key('A', true));
    ASSERT_FALSE(injector->key(0xA0, true));
    const bool all = observer.waitFor(
        [&](const std::vector<Seen>& e) { return of(e, Seen::Kind::Key, from).size() >= 4; }, 5s);
    ASSERT_TRUE(all) << "the observer never saw the keys";
    const auto events = observer.events();
    // The pointer may enter the window where it was before the first motion.
    auto buttons = test::buttonsWithPlace(events, from);
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].button.code, uint32_t{BTN_LEFT});
    EXPECT_TRUE(buttons[0].button.pressed);
    EXPECT_FALSE(buttons[1].button.pressed);
    EXPECT_EQ(buttons[2].button.code, uint32_t{BTN_RIGHT});
    EXPECT_FALSE(buttons[3].button.pressed);
    EXPECT_EQ(std::make_pair(buttons[0].x, buttons[0].y), std::make_pair(400.0, 300.0));
    EXPECT_EQ(std::make_pair(buttons[2].x, buttons[2].y), std::make_pair(400.0, 300.0));
    EXPECT_EQ(std::make_pair(buttons[3].x, buttons[3].y), std::make_pair(600.0, 500.0));  // dragged
    auto wheel = of(events, Seen::Kind::Wheel, from);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].steps, 1);
    auto keys = of(events, Seen::Kind::Key, from);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].code, uint32_t{KEY_LEFTSHIFT});
    EXPECT_EQ(keys[1].code, uint32_t{KEY_A});
    EXPECT_TRUE(keys[1].pressed);
    EXPECT_FALSE(keys[3].pressed);
}

// A run stopped while it holds keys and buttons leaves nothing down.
TEST_F(Wlroots, WhatIsHeldIsReleasedWhenTheInjectorGoes) {
    const size_t from = observer.events().size();
    ASSERT_FALSE(injector->moveTo(100, 100));
    ASSERT_FALSE(injector->key(0xA2, false));  // Ctrl
    ASSERT_FALSE(injector->mouse(mf::LeftDown, 0));
    EXPECT_EQ(injector->heldModifiers(), platform::modifier::Ctrl);
    injector.reset();
    const bool released = observer.waitFor(
        [&](const std::vector<Seen>& e) {
            auto k = of(e, Seen::Kind::Key, from);
            auto b = of(e, Seen::Kind::Button, from);
            return k.size() == 2 && !k[1].pressed && b.size() == 2 && !b[1].pressed;
        },
        5s);
    EXPECT_TRUE(released);
}

TEST_F(Wlroots, KeysThePcKeyboardLacksAreRefused) {
    auto err = injector->key(0xAD, false);  // VK_VOLUME_MUTE
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "no key for virtual-key code 0xAD");
    EXPECT_EQ(injector->mouse(0x1000, 0)->message(), "unsupported mouse input flags 0x1000");
}

}  // namespace
}  // namespace orvane::wayland

/*
 * Pins down the conversions between X11 input, coordinates and colours and their Windows
 * counterparts, all by plain function calls that need no display. Most tests compare a stateless
 * function with a table of expected values. The wheel and key helpers carry state from call to
 * call, so the order of the steps in their tests is part of what is tested.
 */
#include <gtest/gtest.h>

#include <X11/X.h>

#include <vector>

#include "platform/x11/keymap.h"
#include "platform/x11/translate.h"

namespace orvane::x11 {
namespace {

namespace mk = platform::mk;
namespace mouseflag = platform::mouseflag;

// An empty `want` means that the button event must produce no hook message at all.
struct ButtonCase {
    int button;
    bool press;
    std::optional<HookButton> want;
};

TEST(HookButton, MapsXButtonsToHookMessages) {
    // Wheel data holds the signed delta in its high word: 0x0078 is 120 and 0xFF88 is -120. X
    // sends a press and a release per notch, so only the press of 4 or 5 may report, or a notch
    // would count twice.
    const ButtonCase cases[] = {
        {1, true, HookButton{wm::LButtonDown, 0}},          {1, false, HookButton{wm::LButtonUp, 0}},
        {2, true, HookButton{wm::MButtonDown, 0}},          {2, false, HookButton{wm::MButtonUp, 0}},
        {3, true, HookButton{wm::RButtonDown, 0}},          {3, false, HookButton{wm::RButtonUp, 0}},
        {4, true, HookButton{wm::MouseWheel, 0x00780000}},  {4, false, std::nullopt},
        {5, true, HookButton{wm::MouseWheel, 0xFF880000}},  {5, false, std::nullopt},
        {6, true, HookButton{wm::MouseHWheel, 0xFF880000}}, {7, true, HookButton{wm::MouseHWheel, 0x00780000}},
        {8, true, HookButton{wm::XButtonDown, 0x10000}},    {9, false, HookButton{wm::XButtonUp, 0x20000}},
        {10, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = hookButton(c.button, c.press);
        // Must be fatal: the lines below dereference `want`, which is only valid once both sides
        // agree on having a value.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.button << " " << c.press;
        if (!got) continue;
        EXPECT_EQ(got->message, c.want->message) << c.button;
        EXPECT_EQ(got->mouseData, c.want->mouseData) << c.button;
    }
}

TEST(HookButton, WheelDataReadsBackAsTheSignedDelta) {
    for (int32_t delta : {120, -120, 240, -360, 30})
        EXPECT_EQ(static_cast<int16_t>(wheelData(delta) >> 16), delta);
}

TEST(WheelAccumulator, ReportsWholeNotchesWithWindowsSign) {
    // One accumulator serves the whole test, so a fraction left by one line would show up in the
    // next.
    WheelAccumulator acc;
    EXPECT_EQ(acc.addVertical(15, 15), -120);  // X: positive is down
    EXPECT_EQ(acc.addVertical(-30, 15), 240);
    EXPECT_EQ(acc.addVertical(5, 15), 0);
    EXPECT_EQ(acc.addVertical(5, 15), 0);
    EXPECT_EQ(acc.addVertical(5, 15), -120);  // three thirds make a notch
    // The quotient is 3 on paper but may be slightly off in floating point; it must still give
    // three whole notches.
    EXPECT_EQ(acc.addVertical(0.1, 0.1 / 3), -360);
    // A zero increment must yield nothing instead of dividing by it.
    EXPECT_EQ(acc.addVertical(1, 0), 0);
}

struct KeyStep {
    uint16_t vk;
    bool press;
    uint32_t want;
};

TEST(KeyMessages, AltCombinationsAreSystemKeys) {
    // Releasing Alt is a plain KeyUp when another key was pressed meanwhile, but SysKeyUp when Alt
    // was tapped alone. With Control held, the Alt combination stays plain. F10 counts as a system
    // key without Alt, and the final 'C' shows that it leaves no such state behind.
    const std::vector<KeyStep> steps = {
        {'A', true, wm::KeyDown},          {'A', false, wm::KeyUp},
        {vk::LMenu, true, wm::SysKeyDown},  {'A', true, wm::SysKeyDown},
        {'A', false, wm::SysKeyUp},        {vk::LMenu, false, wm::KeyUp},
        {vk::RMenu, true, wm::SysKeyDown},  {vk::RMenu, false, wm::SysKeyUp},
        {vk::LControl, true, wm::KeyDown},  {vk::LMenu, true, wm::KeyDown},
        {'B', true, wm::KeyDown},          {'B', false, wm::KeyUp},
        {vk::LMenu, false, wm::KeyUp},      {vk::LControl, false, wm::KeyUp},
        {vk::F10, true, wm::SysKeyDown},    {vk::F10, false, wm::SysKeyUp},
        {'C', true, wm::KeyDown},
    };
    KeyMessages km;
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(km.message(steps[i].vk, steps[i].press), steps[i].want) << "step " << i;
}

TEST(PackPoint, PacksSignedSixteenBitCoordinates) {
    EXPECT_EQ(packPoint(10, 20), (20 << 16) | 10);
    // X must be cut to 16 bits before the two halves are joined; a sign-extended -1 would
    // overwrite y with ones.
    EXPECT_EQ(packPoint(-1, 5), (5 << 16) | 0xFFFF);
    const int64_t lp = packPoint(1279, -300);
    EXPECT_EQ(static_cast<int16_t>(lp & 0xFFFF), 1279);
    EXPECT_EQ(static_cast<int16_t>((lp >> 16) & 0xFFFF), -300);
}

TEST(MouseKeyFlags, FollowsWindowsBits) {
    EXPECT_EQ(mouseKeyFlags(0), 0u);
    EXPECT_EQ(mouseKeyFlags(Button1Mask), 0x1u);
    EXPECT_EQ(mouseKeyFlags(Button3Mask | ShiftMask), mk::RButton | mk::Shift);
    // Mod2Mask has no counterpart in the result and has to be dropped.
    EXPECT_EQ(mouseKeyFlags(Button2Mask | ControlMask | Mod2Mask), mk::MButton | mk::Control);
}

TEST(WindowButtonMessage, KnowsTheOverlayButtons) {
    EXPECT_EQ(windowButtonMessage(1, true), wm::LButtonDown);
    EXPECT_EQ(windowButtonMessage(1, false), wm::LButtonUp);
    EXPECT_EQ(windowButtonMessage(3, true), wm::RButtonDown);
    EXPECT_EQ(windowButtonMessage(4, true), 0u);
}

TEST(ButtonForFlags, MapsSendInputFlagsToXButtons) {
    struct Case {
        uint32_t flags;
        int button;
        bool press, wheel;
    };
    // The wheel row has button 0 because the flag alone gives no direction; that comes from the
    // sign of the delta, as in WheelClicks.
    const Case cases[] = {{mouseflag::LeftDown, 1, true, false},   {mouseflag::LeftUp, 1, false, false},
                          {mouseflag::RightDown, 3, true, false},  {mouseflag::RightUp, 3, false, false},
                          {mouseflag::MiddleDown, 2, true, false}, {mouseflag::MiddleUp, 2, false, false},
                          {mouseflag::Wheel, 0, false, true}};
    for (const auto& c : cases) {
        auto got = buttonForFlags(c.flags);
        ASSERT_TRUE(got) << c.flags;
        EXPECT_EQ(got->button, c.button);
        EXPECT_EQ(got->press, c.press);
        EXPECT_EQ(got->wheel, c.wheel);
    }
    EXPECT_FALSE(buttonForFlags(0x1));
    EXPECT_FALSE(buttonForFlags(0x1000));
}

TEST(WheelClicks, OneClickPerNotchKeepingTheRest) {
    WheelClicks w;
    auto c = w.take(240);
    EXPECT_EQ(c.button, 4);
    EXPECT_EQ(c.count, 2);
    c = w.take(-360);
    EXPECT_EQ(c.button, 5);
    EXPECT_EQ(c.count, 3);
    // Half a notch gives no click but is kept, so the next 60 completes 120 and yields one.
    EXPECT_EQ(w.take(60).count, 0);
    c = w.take(60);
    EXPECT_EQ(c.button, 4);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(w.take(static_cast<int32_t>(0xFFFFFF88u)).button, 5);  // -120 as SendInput data
}

TEST(Colours, ConvertsColorRefs) {
    const auto rgb = rgbOf(0xF58E27);  // RGB(39, 142, 245)
    // Multiplying by 257 widens 8 bits to 16 exactly: 255 * 257 = 65535. Red sits in the low byte
    // of a COLORREF, so 0x27 = 39.
    EXPECT_EQ(rgb.r, 39 * 257);
    EXPECT_EQ(rgb.g, 142 * 257);
    EXPECT_EQ(rgb.b, 245 * 257);
    EXPECT_EQ(pixelFor(0xF58E27, 0xFF0000, 0xFF00, 0xFF), 0x278EF5u);
    EXPECT_EQ(pixelFor(0xFFFFFF, 0xF800, 0x7E0, 0x1F), 0xFFFFu);  // 16-bit visual
    EXPECT_EQ(pixelFor(0x0000FF, 0xF800, 0x7E0, 0x1F), 0xF800u);
    EXPECT_EQ(colorRefOf(0x278EF5, 0xFF0000, 0xFF00, 0xFF), 0xF58E27u);
    // Full 5- and 6-bit channels must widen to 255; a bare shift would turn 31 into 248.
    EXPECT_EQ(colorRefOf(0xFFFF, 0xF800, 0x7E0, 0x1F), 0xFFFFFFu);
    EXPECT_EQ(colorRefOf(0xF800, 0xF800, 0x7E0, 0x1F), 0x0000FFu);
    for (uint32_t c : {0x000000u, 0x123456u, 0xFEDCBAu})  // 24-bit visuals: both ways exact
        EXPECT_EQ(colorRefOf(pixelFor(c, 0xFF0000, 0xFF00, 0xFF), 0xFF0000, 0xFF00, 0xFF), c);
}

}  // namespace
}  // namespace orvane::x11

// The Wayland backends' tables: keys and buttons in evdev codes, wheel
// notches, the output layout.
#include "platform/wayland/evdev.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/wayland/layout.h"

namespace orvane::wayland {
namespace {

// Windows virtual keys on the left, evdev codes on the right. Evdev numbers keys by their place on
// the keyboard, so neighbours here need not be neighbours there: KEY_Q is 16 and KEY_A is 30, and
// the F keys jump from 68 (F10) to 87 (F11). Both ends of the keypad digits and of F1 to F24 are
// therefore checked, not just the first.
TEST(EvdevKeys, VirtualKeysMapToTheKeysAtTheirPlace) {
    const std::pair<uint16_t, uint32_t> cases[] = {
        {'A', KEY_A},         {'Q', KEY_Q},         {'Z', KEY_Z},           {'0', KEY_0},
        {'1', KEY_1},         {'9', KEY_9},         {0x60, KEY_KP0},        {0x69, KEY_KP9},
        {0x70, KEY_F1},       {0x77, KEY_F8},       {0x7B, KEY_F12},        {0x87, KEY_F24},
        {0x0D, KEY_ENTER},    {0x1B, KEY_ESC},      {0x20, KEY_SPACE},      {0x25, KEY_LEFT},
        {0x10, KEY_LEFTSHIFT}, {0xA1, KEY_RIGHTSHIFT}, {0x11, KEY_LEFTCTRL}, {0xA3, KEY_RIGHTCTRL},
        {0x12, KEY_LEFTALT},  {0xA5, KEY_RIGHTALT}, {0x5B, KEY_LEFTMETA},   {0x15, KEY_HANGEUL},
        {0x19, KEY_HANJA},    {0xBA, KEY_SEMICOLON}, {0xDC, KEY_BACKSLASH}, {0xE2, KEY_102ND},
    };
    for (auto [vk, key] : cases) EXPECT_EQ(evdevKeyForVk(vk), key) << "vk " << vk;
    // 0x100 is past the one-byte range and must give nothing, not wrap round to another key.
    for (uint16_t vk : {0x00, 0x01, 0x07, 0xA6, 0xAD, 0xB3, 0xFF, 0x100})  // mouse, browser, media keys
        EXPECT_FALSE(evdevKeyForVk(vk)) << "vk " << vk;
}

// Two virtual keys of one key are fine (VK_SHIFT and VK_LSHIFT); two keys
// reading as one would type the wrong one.
TEST(EvdevKeys, NoTwoKeysShareACodeButTheGenericModifiers) {
    // The first virtual key found for each evdev code. A second one is not inserted, so `it` still
    // points at the earlier key and the failure message names both.
    std::map<uint32_t, uint16_t> seen;
    const std::set<uint16_t> generic = {0x10, 0x11, 0x12};
    for (uint16_t vk = 0; vk < 256; ++vk) {
        auto key = evdevKeyForVk(vk);
        // The generic Shift, Ctrl and Alt are left out because they read as the left-hand keys, as
        // the first table shows for 0x10, 0x11 and 0x12.
        if (!key || generic.contains(vk)) continue;
        auto [it, fresh] = seen.emplace(*key, vk);
        EXPECT_TRUE(fresh) << "vk " << vk << " and vk " << it->second;
    }
}

TEST(EvdevButtons, MouseFlagsAndTheWheel) {
    namespace mf = platform::mouseflag;
    // A wheel flag carries no button: code 0, not a press, and `wheel` set instead.
    struct Case {
        uint32_t flags, button;
        bool press, wheel;
    } cases[] = {
        {mf::LeftDown, BTN_LEFT, true, false},     {mf::LeftUp, BTN_LEFT, false, false},
        {mf::RightDown, BTN_RIGHT, true, false},   {mf::RightUp, BTN_RIGHT, false, false},
        {mf::MiddleDown, BTN_MIDDLE, true, false}, {mf::MiddleUp, BTN_MIDDLE, false, false},
        {mf::Wheel, 0, false, true},
    };
    for (const auto& c : cases) {
        auto a = buttonForFlags(c.flags);
        ASSERT_TRUE(a) << c.flags;
        EXPECT_EQ(a->button, c.button);
        EXPECT_EQ(a->press, c.press);
        EXPECT_EQ(a->wheel, c.wheel);
    }
    // Flags that are no single known action give nothing at all, rather than a default button.
    for (uint32_t flags : {0x0u, 0x1u, 0x6u, 0x1000u}) EXPECT_FALSE(buttonForFlags(flags)) << flags;

    // One object takes all the turns below, so each result depends on the remainder the one before
    // left. 120 units make a notch: 60 gives 0 and is kept, the next 60 completes 120 and gives
    // -1; then -100 is kept and -20 completes -120, giving 1.
    WheelNotches wheel;
    EXPECT_EQ(wheel.take(120), -1);  // away from the user is up: negative in Wayland's sense
    EXPECT_EQ(wheel.take(-360), 3);
    EXPECT_EQ(wheel.take(60), 0);    // half a notch waits
    EXPECT_EQ(wheel.take(60), -1);
    EXPECT_EQ(wheel.take(-100), 0);
    EXPECT_EQ(wheel.take(-20), 1);
}

// Left and right keys share one modifier bit, and a key that is no modifier gives 0.
TEST(EvdevKeys, ModifierKeysAndTheirBits) {
    namespace modifier = platform::modifier;
    EXPECT_EQ(modifierOfKey(KEY_LEFTCTRL), modifier::Ctrl);
    EXPECT_EQ(modifierOfKey(KEY_RIGHTSHIFT), modifier::Shift);
    EXPECT_EQ(modifierOfKey(KEY_RIGHTALT), modifier::Alt);
    EXPECT_EQ(modifierOfKey(KEY_LEFTMETA), modifier::Win);
    EXPECT_EQ(modifierOfKey(KEY_A), 0u);
}

// Each output is written as x, y, width, height, scale, transform, then the logical x, y, width
// and height where xdg-output gave them; those win over the mode divided by the scale. Odd
// transforms swap the sides. With one output left of the origin, the box runs from -1280 to 1920,
// so it is 3200 wide; with logical places, 1706 + 1920 gives 3626.
TEST(OutputLayout, LogicalBoxAroundTheOutputs) {
    struct Case {
        std::string what;
        std::vector<OutputInfo> outputs;
        LayoutRect want;
    } cases[] = {
        {"none", {}, {}},
        {"one without a mode yet", {{0, 0, 0, 0, 1, 0}}, {}},
        {"one", {{0, 0, 1280, 720, 1, 0}}, {0, 0, 1280, 720}},
        {"scale 2 halves it", {{0, 0, 2560, 1440, 2, 0}}, {0, 0, 1280, 720}},
        {"turned a quarter", {{0, 0, 1920, 1080, 1, 1}}, {0, 0, 1080, 1920}},
        {"flipped and turned", {{0, 0, 1920, 1080, 1, 7}}, {0, 0, 1080, 1920}},
        {"side by side", {{0, 0, 1920, 1080, 1, 0}, {1920, 0, 1280, 1024, 1, 0}}, {0, 0, 3200, 1080}},
        {"one left of the origin", {{0, 0, 1920, 1080, 1, 0}, {-1280, 200, 1280, 720, 1, 0}},
         {-1280, 0, 3200, 1080}},
        {"scale 0 counts as 1", {{0, 0, 800, 600, 0, 0}}, {0, 0, 800, 600}},
        // Scale 1.5, which wl_output tells as 2: xdg-output's logical size is the one.
        {"fractional scale by xdg-output", {{0, 0, 1280, 720, 2, 0, 0, 0, 853, 480}}, {0, 0, 853, 480}},
        {"logical places side by side", {{0, 0, 2560, 1440, 2, 0, 0, 0, 1706, 960}, {2560, 0, 1920, 1080, 1, 0, 1706, 0, 1920, 1080}},
         {0, 0, 3626, 1080}},
    };
    for (const auto& c : cases) EXPECT_EQ(layoutOf(c.outputs), c.want) << c.what;
}

}  // namespace
}  // namespace orvane::wayland

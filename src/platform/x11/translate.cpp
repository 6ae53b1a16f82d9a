/*
 * Converts input and colours between X's terms and Windows', mostly as pure functions of their
 * arguments. Three small classes keep state between calls: the two wheel classes carry the unused
 * part of a notch, and KeyMessages remembers the held keys, so it must see presses and releases in
 * the order they happened.
 */
#include "platform/x11/translate.h"

#include <X11/X.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/x11/keymap.h"

namespace orvane::x11 {

std::optional<HookButton> hookButton(int button, bool press) {
    switch (button) {
    case 1: return HookButton{press ? wm::LButtonDown : wm::LButtonUp, 0};
    case 2: return HookButton{press ? wm::MButtonDown : wm::MButtonUp, 0};
    case 3: return HookButton{press ? wm::RButtonDown : wm::RButtonUp, 0};
    case 8: return HookButton{press ? wm::XButtonDown : wm::XButtonUp, 1u << 16};
    case 9: return HookButton{press ? wm::XButtonDown : wm::XButtonUp, 2u << 16};
    default: break;
    }
    if (!press) return std::nullopt;
    switch (button) {
    case 4: return HookButton{wm::MouseWheel, wheelData(wheelDelta)};
    case 5: return HookButton{wm::MouseWheel, wheelData(-wheelDelta)};
    case 6: return HookButton{wm::MouseHWheel, wheelData(-wheelDelta)};  // left
    case 7: return HookButton{wm::MouseHWheel, wheelData(wheelDelta)};   // right
    default: return std::nullopt;
    }
}

// Going through 16 bits keeps the sign within the high half: -120 is 0xFF88 there and gives
// 0xFF880000.
uint32_t wheelData(int32_t delta) {
    return static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16;
}

// Three steps of 5 units at 15 per notch return 0, 0 and then -120, leaving a remainder near 0. An
// infinite or NaN value is refused because it would stay in notches_ for good.
int32_t WheelAccumulator::addVertical(double units, double increment) {
    if (increment == 0 || !std::isfinite(units)) return 0;
    notches_ -= units / increment;
    // Valuators arrive as doubles: a sum that is a whole notch up to rounding
    // noise counts as one.
    const double whole = std::trunc(notches_ + (notches_ > 0 ? 1e-9 : -1e-9));
    notches_ -= whole;
    return static_cast<int32_t>(whole) * wheelDelta;
}

// Alt down, F4 down, F4 up, Alt up gives SYS three times and then a plain KeyUp, because F4
// cleared altAlone_. Alt tapped by itself comes up as SYS.
uint32_t KeyMessages::message(uint16_t vk, bool press) {
    const bool altKey = vk == vk::LMenu || vk == vk::RMenu;
    // A press is added before the held keys are read and a release is taken out after, so Ctrl
    // still counts as held in its own release, which is therefore not SYS even under Alt.
    if (press) down_.insert(vk);
    const bool alt = down_.count(vk::LMenu) || down_.count(vk::RMenu);
    const bool ctrl = down_.count(vk::LControl) || down_.count(vk::RControl);
    if (!press) down_.erase(vk);
    bool sys = false;
    if (altKey && press) {
        sys = altAlone_ = !ctrl;
    } else if (altKey) {
        sys = std::exchange(altAlone_, false);
    } else {
        sys = (alt && !ctrl) || vk == vk::F10;
        if (sys) altAlone_ = false;
    }
    if (sys) return press ? wm::SysKeyDown : wm::SysKeyUp;
    return press ? wm::KeyDown : wm::KeyUp;
}

// The unsigned 16-bit step keeps the sign bits of a negative x out of y: (-1, 2) gives 0x0002FFFF.
int64_t packPoint(int32_t x, int32_t y) {
    const auto lo = static_cast<uint16_t>(static_cast<int16_t>(x));
    const auto hi = static_cast<uint16_t>(static_cast<int16_t>(y));
    return static_cast<int64_t>(static_cast<uint32_t>(hi) << 16 | lo);
}

uint64_t mouseKeyFlags(unsigned int xState) {
    uint64_t mk = 0;
    if (xState & Button1Mask) mk |= 0x0001;  // MK_LBUTTON
    if (xState & Button3Mask) mk |= 0x0002;  // MK_RBUTTON
    if (xState & ShiftMask) mk |= 0x0004;    // MK_SHIFT
    if (xState & ControlMask) mk |= 0x0008;  // MK_CONTROL
    if (xState & Button2Mask) mk |= 0x0010;  // MK_MBUTTON
    return mk;
}

uint32_t windowButtonMessage(int button, bool press) {
    auto hb = hookButton(button, press);
    if (!hb || hb->message == wm::MouseWheel || hb->message == wm::MouseHWheel) return 0;
    return hb->message;
}

// Matches one single flag; a combination such as 0x0006 yields nothing.
std::optional<XButtonAction> buttonForFlags(uint32_t flags) {
    switch (flags) {
    case 0x0002: return XButtonAction{1, true, false};
    case 0x0004: return XButtonAction{1, false, false};
    case 0x0008: return XButtonAction{3, true, false};
    case 0x0010: return XButtonAction{3, false, false};
    case 0x0020: return XButtonAction{2, true, false};
    case 0x0040: return XButtonAction{2, false, false};
    case 0x0800: return XButtonAction{0, false, true};
    default: return std::nullopt;
    }
}

// A delta of 180 gives one click and keeps 60; a further 60 completes the next. A first delta of
// -60 gives no click and keeps -60. The 64-bit sum cannot overflow.
WheelClicks::Clicks WheelClicks::take(int32_t delta) {
    const int64_t total = static_cast<int64_t>(rest_) + delta;
    const int64_t whole = total / wheelDelta;  // toward zero
    rest_ = static_cast<int32_t>(total - whole * wheelDelta);
    return {whole >= 0 ? 4 : 5, static_cast<int>(std::llabs(whole))};
}

Rgb16 rgbOf(uint32_t c) {
    auto ch = [](uint32_t v) { return static_cast<uint16_t>((v & 0xFF) * 257); };
    return {ch(c), ch(c >> 8), ch(c >> 16)};
}

namespace {

// An 8-bit channel scaled into the bits of its mask.
uint64_t channel(uint32_t value8, uint64_t mask) {
    // A zero mask has to leave here, as the loop below would find no set bit to stop at.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint64_t max = mask >> shift;
    // Adding 127 rounds to the nearest step. With the 5-bit mask 0xF800, max is 31: 128 becomes 16
    // and lands as 0x8000. channel8() turns that into 132, so a round trip through few bits is not
    // exact.
    return ((value8 * max + 127) / 255) << shift;
}

// The bits of a mask scaled back to 8 bits.
uint32_t channel8(uint64_t pixel, uint64_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint64_t max = mask >> shift;
    return static_cast<uint32_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

}  // namespace

uint32_t colorRefOf(uint64_t pixel, uint64_t redMask, uint64_t greenMask, uint64_t blueMask) {
    return channel8(pixel, redMask) | channel8(pixel, greenMask) << 8 | channel8(pixel, blueMask) << 16;
}

uint64_t pixelFor(uint32_t c, uint64_t redMask, uint64_t greenMask, uint64_t blueMask) {
    return channel(c & 0xFF, redMask) | channel((c >> 8) & 0xFF, greenMask) |
           channel((c >> 16) & 0xFF, blueMask);
}

}  // namespace orvane::x11

#pragma once
// The pure part of the X11 backend: X buttons, wheel steps and key states in
// Windows' terms, and back. No X connection is needed, so all of it is tested
// natively.
#include <cstdint>
#include <optional>
#include <set>

#include "platform/input_codes.h"

namespace orvane::x11 {

// The Windows numbers the records carry, by their one definition.
namespace wm = platform::wm;
namespace vk = platform::vk;
namespace hookflag = platform::hookflag;
inline constexpr int32_t wheelDelta = 120;  // one notch

// What a hook reports for one X button press or release: the message and its
// mouseData. Buttons 4-7 are wheel notches (their releases report nothing).
struct HookButton {
    uint32_t message;
    uint32_t mouseData;
};
std::optional<HookButton> hookButton(int button, bool press);

// mouseData of a wheel message: the signed delta in the high 16 bits.
uint32_t wheelData(int32_t delta);

// Smooth-scroll valuators in whole notches. X counts down and right as
// positive; Windows counts away from the user (up) as positive.
class WheelAccumulator {
public:
    // `units` of the valuator, `increment` units per notch. Returns the delta
    // to report (a multiple of 120, 0 while less than a notch has gathered).
    int32_t addVertical(double units, double increment);

private:
    double notches_ = 0;
};

// Chooses WM_KEY* or WM_SYSKEY* as Windows does: SYS for keys while Alt is
// held without Ctrl, and for F10; Alt itself goes down as SYS without Ctrl
// and comes up as SYS only when no SYS key came in between.
class KeyMessages {
public:
    uint32_t message(uint16_t vk, bool press);

private:
    std::set<uint16_t> down_;
    bool altAlone_ = false;
};

// A mouse position in Windows' lParam: two signed 16-bit numbers, x low.
int64_t packPoint(int32_t x, int32_t y);

// Windows' MK_* flags of a window mouse message from an X state mask
// (Button1Mask ... ShiftMask, ControlMask).
uint64_t mouseKeyFlags(unsigned int xState);

// A window button message for an X button of the overlay; 0 when none.
uint32_t windowButtonMessage(int button, bool press);

// What a SendInput mouse flag asks X for.
struct XButtonAction {
    int button = 0;      // 1 left, 2 middle, 3 right; 0 for the wheel
    bool press = false;
    bool wheel = false;
};
std::optional<XButtonAction> buttonForFlags(uint32_t flags);

// Wheel deltas to X button clicks: button 4 (up) or 5 (down), one click per
// 120; parts of a notch are kept for the next call.
class WheelClicks {
public:
    struct Clicks {
        int button = 4;
        int count = 0;
    };
    Clicks take(int32_t delta);

private:
    int32_t rest_ = 0;
};

// 0x00BBGGRR to 16-bit-per-channel red, green, blue.
struct Rgb16 {
    uint16_t r, g, b;
};
Rgb16 rgbOf(uint32_t colorRef);

// 0x00BBGGRR to a pixel value of a TrueColor visual with these channel masks.
uint64_t pixelFor(uint32_t colorRef, uint64_t redMask, uint64_t greenMask, uint64_t blueMask);
// The reverse: a TrueColor pixel value to 0x00BBGGRR.
uint32_t colorRefOf(uint64_t pixel, uint64_t redMask, uint64_t greenMask, uint64_t blueMask);

}  // namespace orvane::x11

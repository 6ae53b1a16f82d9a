#include "platform/win32/injector.h"

#include <windows.h>

#include "platform/win32/error_text.h"
#include "platform/win32/own_input.h"

namespace orvane::win32 {

namespace {

static_assert(sizeof(INPUT) == 40, "SendInput is given the 64-bit INPUT layout");

Status sendOne(INPUT& input) {
    if (SendInput(1, &input, sizeof(INPUT)) == 1) return std::nullopt;
    return Error(LastErrorText());
}

}  // namespace

Status Injector::setCursor(int32_t x, int32_t y) {
    if (SetCursorPos(x, y)) return std::nullopt;
    return Error(LastErrorText());
}

Status Injector::sendKey(uint16_t vk, bool up) {
    // By virtual-key code alone: no scan code, no extended-key flag.
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    input.ki.dwExtraInfo = ownInputTag;
    return sendOne(input);
}

Status Injector::sendMouse(uint32_t flags, uint32_t data) {
    // Never MOUSEEVENTF_MOVE/ABSOLUTE: the event acts where SetCursorPos put
    // the cursor just before.
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    input.mi.dwExtraInfo = ownInputTag;
    return sendOne(input);
}

// The character as UTF-16 units in wScan, each pressed and released:
// TranslateMessage turns each press into a WM_CHAR, so a character beyond
// the BMP arrives as its two surrogate halves, in order. Layout, Caps Lock
// and the input method play no part in KEYEVENTF_UNICODE input.
Status Injector::typeChar(char32_t c, std::u32string_view) {
    wchar_t units[2] = {static_cast<wchar_t>(c), 0};
    UINT count = 1;
    if (c > 0xFFFF) {
        units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        count = 2;
    }
    INPUT inputs[4]{};
    for (UINT i = 0; i < 2 * count; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wScan = static_cast<WORD>(units[i / 2]);
        inputs[i].ki.dwFlags = KEYEVENTF_UNICODE | (i % 2 ? KEYEVENTF_KEYUP : 0);
        inputs[i].ki.dwExtraInfo = ownInputTag;
    }
    if (SendInput(2 * count, inputs, sizeof(INPUT)) == 2 * count) return std::nullopt;
    return Error(LastErrorText());
}

std::chrono::milliseconds Injector::doubleClickTime() { return std::chrono::milliseconds(GetDoubleClickTime()); }

std::unique_ptr<platform::StopSignal> Injector::makeStopSignal() { return makeWaitableStopSignal(); }

uint32_t Injector::heldModifiers() {
    // The asynchronous state is the keyboard's own, whichever window has the
    // focus; a run asks before its first input, when no key down is its own.
    // VK_CONTROL, VK_SHIFT and VK_MENU stand for either key of their pair.
    struct Key {
        int vk;
        uint32_t bit;
    };
    constexpr Key keys[] = {{VK_CONTROL, platform::modifier::Ctrl}, {VK_SHIFT, platform::modifier::Shift},
                            {VK_MENU, platform::modifier::Alt},     {VK_LWIN, platform::modifier::Win},
                            {VK_RWIN, platform::modifier::Win}};
    uint32_t held = 0;
    for (const Key& k : keys)
        if (GetAsyncKeyState(k.vk) & 0x8000) held |= k.bit;
    return held;
}

void Injector::raisePlaybackPriority() {
    // Above normal, not time-critical: enough to win the processor from the
    // normal-priority work that makes wake-ups late, while the agent's UI
    // thread (F8), the browser and the system's input threads keep running.
    // A time-critical thread outranks nearly every thread of the desktop.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

}  // namespace orvane::win32

#pragma once
// Input as a playback run sends it: the cursor, keys, buttons and the wheel,
// the modifiers the user holds, the run thread's priority and its stop. The
// playback thread (one run at a time); now() from any thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "platform/stop_signal.h"

namespace orvane::platform {

// The modifier keys that heldModifiers() reports, one bit each; either key of
// a left/right pair sets its bit.
namespace modifier {
inline constexpr uint32_t Ctrl = 0x1, Shift = 0x2, Alt = 0x4, Win = 0x8;
}  // namespace modifier

class Injector {
public:
    virtual ~Injector() = default;
    // Errors carry the platform's text only; the agent adds the call's name.
    // Bracket one run's input: beginRun before its first input (a backend
    // that connects per run does it here, and may wait for the user's
    // permission until `stop` is raised), endRun after its last release.
    // beginRun's error is the user's message: the run ends with it.
    virtual Status beginRun(StopSignal& /*stop*/) { return std::nullopt; }
    virtual void endRun() {}
    virtual Status setCursor(int32_t x, int32_t y) = 0;
    virtual Status sendKey(uint16_t vk, bool up) = 0;
    virtual Status sendMouse(uint32_t flags, uint32_t data) = 0;
    // Types one character as itself, whatever the keyboard layout and the
    // input method's state. `c` is no control character: the agent types
    // line breaks and tabs as keys. `next` holds the characters that follow
    // in the same text, for a backend that prepares keys ahead (X11 puts
    // characters on keycodes, as many at once as it can).
    // A backend that cannot type says so in its error.
    virtual Status typeChar(char32_t /*c*/, std::u32string_view /*next*/) {
        return Error("this desktop cannot type text");
    }
    // The text is done (or the run stops): whatever typing took is given
    // back, with nothing held (X11: the keycodes, once the last key settled).
    virtual void endTyping() {}
    // The longest time between two clicks that the system still counts as
    // a double-click (500 ms, Windows' default, where the system keeps none).
    virtual std::chrono::milliseconds doubleClickTime() { return std::chrono::milliseconds(500); }
    virtual std::unique_ptr<StopSignal> makeStopSignal() = 0;
    // Which of Ctrl, Shift, Alt and the Windows key are down right now, as
    // `modifier` bits (0: none). A run holds its first input until they are
    // released, so that no played key combines with one the user still holds.
    virtual uint32_t heldModifiers() = 0;
    // Gives the calling thread, which plays one run and then ends, the best
    // scheduling priority the process may take without privileges; nothing
    // when refused. Never so high that the UI thread (F8) could starve.
    virtual void raisePlaybackPriority() = 0;
    // Restores the window when minimised and makes it the foreground window,
    // so that keys go where the clicks go. Error: the platform's text.
    virtual Status bringToFront(uint64_t /*handle*/) { return std::nullopt; }
    // Posts one input message (WM_*, its wParam) to the window: mouse
    // messages to the control under screen point (x, y), keys to the
    // window's focused control. The cursor and the keyboard stay the user's.
    virtual Status postToWindow(uint64_t /*handle*/, uint32_t /*message*/, uint64_t /*wParam*/, int32_t /*x*/,
                                int32_t /*y*/) {
        return Error("no window messages here");
    }
    // The clock the run's stop signals wait on: the same as Session::now(),
    // here so that a run needs no process role.
    virtual Clock::time_point now() { return Clock::now(); }
};

}  // namespace orvane::platform

#pragma once
// Input on Windows: SetCursorPos and SendInput, the keyboard's asynchronous
// state, the run thread's priority and a high-resolution stop.
#include "platform/injector.h"

namespace orvane::win32 {

class Injector final : public platform::Injector {
public:
    Status setCursor(int32_t x, int32_t y) override;
    Status sendKey(uint16_t vk, bool up) override;
    Status sendMouse(uint32_t flags, uint32_t data) override;
    Status typeChar(char32_t c, std::u32string_view next) override;
    std::chrono::milliseconds doubleClickTime() override;
    std::unique_ptr<platform::StopSignal> makeStopSignal() override;
    uint32_t heldModifiers() override;
    void raisePlaybackPriority() override;
    // Other programs' windows (top_windows.h).
    Status bringToFront(uint64_t handle) override;
    Status postToWindow(uint64_t handle, uint32_t message, uint64_t wParam, int32_t x, int32_t y) override;
};

// A StopSignal on a manual-reset event and a high-resolution waitable timer.
std::unique_ptr<platform::StopSignal> makeWaitableStopSignal();

}  // namespace orvane::win32

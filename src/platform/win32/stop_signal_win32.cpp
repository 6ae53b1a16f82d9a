// Playback waits on Windows. A wait on a plain timer or a condition variable
// ends on the next 15.6 ms scheduler tick, which stretches every short step of
// a macro; a high-resolution waitable timer (Windows 10 1803 and later) ends
// on time. The stop event is waited on together with it, so a stop ends any
// wait at once, however long.
#include <windows.h>

#include "platform/win32/handles.h"
#include "platform/win32/win32_desktop.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace orvane::win32 {

namespace {

UniqueHandle makeTimer() {
    HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS);
    if (!t) t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return UniqueHandle(t);
}

class WaitableStopSignal final : public platform::StopSignal {
public:
    WaitableStopSignal() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    bool usable() const { return static_cast<bool>(event_); }

    void raise() override { SetEvent(event_.get()); }

    bool raised() const override { return WaitForSingleObject(event_.get(), 0) == WAIT_OBJECT_0; }

    bool wait(int64_t ms) override {
        if (ms <= 0) return !raised();
        // A timer per wait: concurrent waits never move each other's deadline.
        UniqueHandle timer = makeTimer();
        LARGE_INTEGER due;
        due.QuadPart = -ms * 10000;  // relative, in 100 ns units
        if (!timer || !SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE))
            return WaitForSingleObject(event_.get(), static_cast<DWORD>(clampMs(ms))) != WAIT_OBJECT_0;
        const HANDLE handles[2] = {event_.get(), timer.get()};
        // With both signalled the lower index wins: a stop is never missed.
        return WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0;
    }

private:
    static int64_t clampMs(int64_t ms) { return ms < INFINITE - 1 ? ms : INFINITE - 1; }

    UniqueHandle event_;
};

}  // namespace

std::unique_ptr<platform::StopSignal> makeWaitableStopSignal() {
    auto signal = std::make_unique<WaitableStopSignal>();
    if (!signal->usable()) return platform::makePortableStopSignal();
    return signal;
}

}  // namespace orvane::win32

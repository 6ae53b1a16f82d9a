#pragma once
// Finding a step's window during a run: looked for at once, then again
// every windowLookEvery until the target's wait_ms have passed; a stop ends
// the wait at once.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/timeline/window.h"
#include "platform/desktop.h"

namespace orvane::agent {

// A window that opens while a run waits for it is seen within this: a
// tenth of what any person waits for a program to show, and 20 looks a
// second at the desktop's list cost well under a percent of a processor.
inline constexpr std::chrono::milliseconds windowLookEvery{50};

// One look at the desktop: the target's front-most window, or nothing.
using WindowLookup = std::function<std::optional<timeline::WindowInfo>()>;

enum class WindowLook { Found, Missing, Stopped };

struct WindowFind {
    WindowLook how = WindowLook::Missing;
    timeline::WindowInfo window;                // when found
    platform::Clock::duration waited{};         // from the first look to the last; none when one sufficed
};

// `now` is the run's clock (the desktop's).
WindowFind findWindow(const timeline::WindowTarget& target, const WindowLookup& look,
                      platform::StopSignal& stop, const std::function<platform::Clock::time_point()>& now);

// Why a run gave up on step n's window: "창을 찾지 못했습니다: 제목 없음 -
// 메모장 (notepad.exe) · 3번째 동작".
std::string windowMissingMessage(size_t n, const timeline::WindowTarget& target);

}  // namespace orvane::agent

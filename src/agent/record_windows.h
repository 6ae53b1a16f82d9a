#pragma once
// A recording that follows windows: the top-level window each button press
// and wheel turn lands in, and the steps around it made relative to that
// window's client area. The hook procedure still only copies its record:
// the windows are looked up on a thread of the recording's own soon after
// each press (the window is still there: a click that closes its window
// closes it on the release), and the presses it has not reached yet when
// the recording ends.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "agent/step_log.h"
#include "core/timeline/window.h"
#include "platform/screen.h"

namespace orvane::agent {

// How soon after a press its window is looked up: well within the press (a
// click holds its button 50-150 ms), while the thread wakes a few dozen
// times a second, and only while such a recording runs. The hooks never
// wake it: a wake-up from the hook path would cost the input of the whole
// desktop a system call at every press.
inline constexpr std::chrono::milliseconds pressLookEvery{15};

// By step index: the window a press or wheel turn landed in.
using PressWindows = std::map<size_t, timeline::WindowInfo>;

class RecordWindows {
public:
    RecordWindows(platform::Screen& screen, std::shared_ptr<const StepLog> log);
    RecordWindows(const RecordWindows&) = delete;
    RecordWindows& operator=(const RecordWindows&) = delete;
    ~RecordWindows();

    // Once the log is closed (any thread, once): ends the looking and looks
    // up the presses the thread has not reached.
    PressWindows finish();

private:
    void run();
    void lookAtNew();
    void stopThread();

    platform::Screen& screen_;
    std::shared_ptr<const StepLog> log_;
    std::mutex m_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // The thread's own until stopThread has joined it.
    size_t looked_ = 0;
    PressWindows found_;
    std::thread thread_;
};

// The recorded steps made to follow their windows: each press and wheel
// turn, the release of a press, the moves while it is held and the moves
// that lead to it (after the last press: that follow it) get the window it
// landed in as their target, with x/y relative to its client area as it
// was then. Steps whose press has no window known, or one that cannot be
// told from others, stay on the screen; keys never get a window.
void FollowWindows(timeline::Events& steps, const PressWindows& windows);

}  // namespace orvane::agent

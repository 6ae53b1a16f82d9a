#pragma once
// The agent's UI loop on X11. One thread, the UI thread, owns the X
// connection: X events are drained and handed to the role they belong to
// (raw input to the hooks, grabbed keys to the hotkeys, the windows' own
// events to the windows, monitor changes to the screen), windows marked for
// repainting get their WM_PAINT, posted messages run, then the thread sleeps
// in poll() on the X connection and an eventfd that post() writes to.
#include "platform/x11/xlib.h"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/loop.h"
#include "platform/posix/unique_fd.h"
#include "platform/x11/hooks.h"
#include "platform/x11/hotkeys.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/screen.h"
#include "platform/x11/windows.h"

namespace orvane::x11 {

class Loop final : public platform::MessageLoop, public platform::Mailbox {
public:
    struct Parts {
        KeyboardMap& keys;
        Hooks& hooks;
        Hotkeys& hotkeys;
        Windows& windows;
        Screen& screen;
    };
    Loop(Display* d, int randrEventBase, posix::UniqueFd wake, Parts parts)
        : d_(d), randrEventBase_(randrEventBase), wake_(std::move(wake)), parts_(parts) {}

    void bindUiThread() override;
    void post(uint32_t message, uint64_t wParam = 0) override;
    void run(const std::function<bool(uint32_t, uint64_t)>& onMessage) override;
    // Asks the server for what it has taken so far (one round trip) and
    // dispatches it.
    void deliverPending() override;

private:
    void drainEvents();
    void dispatch(XEvent& e);
    bool runPosted(const std::function<bool(uint32_t, uint64_t)>& onMessage);
    void waitForWork();

    Display* d_;
    int randrEventBase_;
    posix::UniqueFd wake_;  // eventfd: post() -> run()
    Parts parts_;
    std::mutex postMutex_;
    bool bound_ = false;
    std::deque<std::pair<uint32_t, uint64_t>> posted_;
};

}  // namespace orvane::x11

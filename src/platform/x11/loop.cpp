/*
 * Cycles the UI thread through draining X events, painting, running posted messages and sleeping.
 * Other threads hand over work through posted_, guarded by postMutex_, and end the sleep with the
 * eventfd. Dispatching a grabbed key or button may queue a hotkey message in the same posted_, so
 * runPosted takes both sources in the order they arrived.
 */
#include "platform/x11/loop.h"

#include <poll.h>
#include <unistd.h>

namespace orvane::x11 {

void Loop::bindUiThread() {
    std::lock_guard lock(postMutex_);
    bound_ = true;
}

void Loop::post(uint32_t message, uint64_t wParam) {
    {
        std::lock_guard lock(postMutex_);
        // Messages posted before bindUiThread are dropped, not kept for later.
        if (!bound_) return;
        posted_.emplace_back(message, wParam);
    }
    // The eventfd keeps its count, so a post that lands between waitForWork's last check and
    // poll() still ends the sleep at once.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void Loop::run(const std::function<bool(uint32_t, uint64_t)>& onMessage) {
    for (;;) {
        drainEvents();
        parts_.windows.paintInvalidated();
        if (!runPosted(onMessage)) return;
        waitForWork();
    }
}

void Loop::deliverPending() {
    XSync(d_, False);
    drainEvents();
}

void Loop::drainEvents() {
    while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        dispatch(e);
    }
    parts_.hooks.endBatch();
}

bool Loop::runPosted(const std::function<bool(uint32_t, uint64_t)>& onMessage) {
    std::deque<std::pair<uint32_t, uint64_t>> batch;
    {
        std::lock_guard lock(postMutex_);
        // Swapped out so that handlers run unlocked and may post; what they post waits for the
        // next pass. A false from onMessage drops the rest of the batch.
        batch.swap(posted_);
    }
    for (auto [message, wParam] : batch)
        if (!onMessage(message, wParam)) return false;
    return true;
}

// Load-bearing: Xlib may already hold events read during the handlers
// (every XSync reads), and poll() would not see those; XPending does.
void Loop::waitForWork() {
    if (XPending(d_) || parts_.windows.repaintsWaiting()) return;
    {
        std::lock_guard lock(postMutex_);
        if (!posted_.empty()) return;
    }
    pollfd fds[2] = {{ConnectionNumber(d_), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0) return;
    uint64_t count = 0;
    // Reading resets the counter; left unread, it would make every later poll() return at once.
    if (fds[1].revents & POLLIN) [[maybe_unused]] ssize_t n = ::read(wake_.get(), &count, sizeof count);
}

void Loop::dispatch(XEvent& e) {
    if (e.type == GenericEvent) {
        if (XGetEventData(d_, &e.xcookie)) {
            parts_.hooks.onEvent(e.xcookie);
            XFreeEventData(d_, &e.xcookie);
        }
        return;
    }
    if (parts_.keys.onEvent(e)) return;
    const int randr = e.type - randrEventBase_;
    const bool rootChanged = e.type == ConfigureNotify && e.xconfigure.window == DefaultRootWindow(d_);
    if (randr == RRScreenChangeNotify || randr == RRNotify || rootChanged) {
        // Refreshes the screen size cached in Xlib, which Screen::update reads next.
        XRRUpdateConfiguration(&e);
        parts_.screen.update(d_);
        return;
    }
    if (e.type == KeyPress || e.type == KeyRelease || e.type == ButtonPress || e.type == ButtonRelease) {
        const bool key = e.type == KeyPress || e.type == KeyRelease;
        const auto press = key ? parts_.hotkeys.onKey(e.xkey) : parts_.hotkeys.onButton(e.xbutton);
        if (press.fires) {
            std::lock_guard lock(postMutex_);
            // Needs no eventfd write: waitForWork does not sleep while posted_ holds anything.
            posted_.emplace_back(platform::wm::Hotkey, *press.fires);
        }
        if (press.swallowed) return;
        // Not a grabbed key's: a key the agent's keyboard grab kept past its
        // unregistering (a hold key whose run hears it).
        if (key && e.xkey.window == e.xkey.root) {
            parts_.hooks.onGrabbedKey(e.xkey);
            return;
        }
    }
    parts_.windows.onEvent(e);
}

}  // namespace orvane::x11

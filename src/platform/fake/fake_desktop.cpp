/*
 * Stands in for a whole desktop in memory: setters script failures, time and screen colours, and
 * getters return what was recorded. User input, window messages and hotkeys become items on one
 * queue, which run() drains in order, handing them to the input sink, the window sink or the
 * message callback. inject() records each input sent and queues its echo as hook events. m_ guards
 * the state the threads share, and queued tasks release it before calling a sink. Call
 * bindUiThread() before post(), whose messages are dropped until then, and use sync() to wait
 * until the queue has run dry.
 */
#include "platform/fake/fake_desktop.h"

#include <future>

namespace orvane::platform::fake {

namespace {


// The hook message a SendInput mouse flag produces.
uint32_t mouseMessageFor(uint32_t flags) {
    switch (flags) {
    case mouseflag::LeftDown: return wm::LButtonDown;
    case mouseflag::LeftUp: return wm::LButtonUp;
    case mouseflag::RightDown: return wm::RButtonDown;
    case mouseflag::RightUp: return wm::RButtonUp;
    case mouseflag::MiddleDown: return wm::MButtonDown;
    case mouseflag::MiddleUp: return wm::MButtonUp;
    case mouseflag::Wheel: return wm::MouseWheel;
    // Flags are compared whole, so a combination of two flags matches no case and gives 0.
    default: return 0;
    }
}

// A stop signal that logs the waits asked of it. With virtual waits nothing sleeps: wait() and
// waitUntil() return at once, and the result only tells whether the signal is still unraised.
// Otherwise the portable signal does the blocking.
class FakeStopSignal final : public StopSignal {
public:
    explicit FakeStopSignal(FakeDesktop& d, bool virtualWaits)
        : desktop_(d), virtual_(virtualWaits), real_(makePortableStopSignal()) {}
    void raise() override { real_->raise(); }
    bool raised() const override { return real_->raised(); }
    bool wait(int64_t ms) override {
        // Logged before waiting, so a wait that a raise cuts short still counts at its full
        // requested length; zero and negative waits are left out.
        if (ms > 0) desktop_.recordWait(ms);
        // The manual clock does not move here; of the two waits only waitUntil() advances it.
        if (virtual_) return !real_->raised();
        return real_->wait(ms);
    }
    bool waitUntil(Clock::time_point due) override {
        if (!virtual_) {
            // Rounded up, so 9.2 ms left is logged as 10 and a remainder under a millisecond still
            // shows as 1. A due time already past logs nothing.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - desktop_.now());
            if (ms.count() > 0) desktop_.recordWait(ms.count());
            return real_->waitUntil(due);
        }
        // Moves the desktop's clock to the due time in place of sleeping, even when the signal is
        // already raised.
        desktop_.virtualWaitUntil(due);
        return !real_->raised();
    }

private:
    // Held by reference, so the desktop must outlive every signal it makes.
    FakeDesktop& desktop_;
    // Fixed when the signal is made: calling useVirtualWaits() later does not change signals
    // already handed out.
    bool virtual_;
    std::unique_ptr<StopSignal> real_;
};

}  // namespace

FakeDesktop::FakeDesktop(fsx::Path dataDir) : dataDir_(std::move(dataDir)) {}
FakeDesktop::~FakeDesktop() = default;

void FakeDesktop::setScreen(ScreenRect r) { std::lock_guard l(m_); screen_ = r; }
void FakeDesktop::failHotkey(std::optional<std::string> t) { std::lock_guard l(m_); hotkeyFailure_ = std::move(t); }
void FakeDesktop::failHooks(bool mouse, bool keyboard) {
    std::lock_guard l(m_);
    failMouseHook_ = mouse;
    failKeyboardHook_ = keyboard;
}
void FakeDesktop::failOverlayKeys(std::optional<std::string> t) {
    std::lock_guard l(m_);
    overlayKeysFailure_ = std::move(t);
}
// Drops both hooks as if the system had removed them, without a remove call from the agent. Raw
// input keeps arriving if it is watched, so the agent can still notice input that its hooks no
// longer see.
void FakeDesktop::loseHooks() {
    std::lock_guard l(m_);
    mouseHook_ = keyboardHook_ = false;
}
void FakeDesktop::noRawInput(bool none) { std::lock_guard l(m_); noRawInput_ = none; }
void FakeDesktop::setElevatedArea(std::optional<ScreenRect> area) { std::lock_guard l(m_); elevatedArea_ = area; }
void FakeDesktop::setSessionWarning(std::string code) { std::lock_guard l(m_); sessionWarning_ = std::move(code); }
void FakeDesktop::failWindows(bool fail) { std::lock_guard l(m_); failWindows_ = fail; }
void FakeDesktop::failClassRegistration(std::optional<std::string> t) { std::lock_guard l(m_); classFailure_ = std::move(t); }
void FakeDesktop::failInjectionAfter(int calls, std::string text) {
    std::lock_guard l(m_);
    // Counts the injections that still succeed, whatever their kind. With 2, two calls pass, the
    // third returns the text, and later calls pass again because the budget then turns to -1,
    // which means no limit.
    injectionBudget_ = calls;
    injectionFailure_ = std::move(text);
}
void FakeDesktop::failAutoStart(std::optional<std::string> t) { std::lock_guard l(m_); autoStartFailure_ = std::move(t); }
void FakeDesktop::setSingleInstanceTaken(bool taken) { std::lock_guard l(m_); singleTaken_ = taken; }
void FakeDesktop::useManualClock() { std::lock_guard l(m_); manualClock_ = true; }
void FakeDesktop::advance(std::chrono::nanoseconds d) {
    std::lock_guard l(m_);
    // now() sees this offset only with the manual clock; on the real clock it is ignored there.
    clockOffset_ += std::chrono::duration_cast<Clock::duration>(d);
}
void FakeDesktop::useVirtualWaits() {
    std::lock_guard l(m_);
    virtualWaits_ = true;
    // Virtual waits need the manual clock too: they advance clockOffset_, which now() reads only
    // in that mode.
    manualClock_ = true;
}
void FakeDesktop::setInjectionCost(std::chrono::nanoseconds cost) { std::lock_guard l(m_); injectionCost_ = cost; }
void FakeDesktop::setWakeLateness(std::vector<std::chrono::nanoseconds> late) {
    std::lock_guard l(m_);
    // Entries are matched by position to virtual waitUntil() calls, counted from the desktop's
    // first one and not from this call.
    wakeLateness_ = std::move(late);
}
void FakeDesktop::holdModifiers(uint32_t held) { std::lock_guard l(m_); modifiersHeld_ = held; }
std::vector<std::chrono::nanoseconds> FakeDesktop::injectionTimes() { std::lock_guard l(m_); return injectionTimes_; }
int FakeDesktop::modifierQueries() { std::lock_guard l(m_); return modifierQueries_; }
int FakeDesktop::priorityRaises() { std::lock_guard l(m_); return priorityRaises_; }

void FakeDesktop::scriptScreen(ScreenScript script) { std::lock_guard l(m_); screenScript_ = std::move(script); }
std::vector<std::chrono::nanoseconds> FakeDesktop::pixelReads() { std::lock_guard l(m_); return pixelReads_; }

Result<uint32_t> FakeDesktop::readPixel(int32_t x, int32_t y) { return scripted(x, y, 0); }
Result<uint32_t> FakeDesktop::readPixelBeneath(WindowHandle w, int32_t x, int32_t y) { return scripted(x, y, w); }

// A read of the screen (w = 0, recorded) or beneath an open window.
Result<uint32_t> FakeDesktop::scripted(int32_t x, int32_t y, WindowHandle w) {
    ScreenScript script;
    std::chrono::nanoseconds t;
    {
        std::lock_guard l(m_);
        // A read beneath a window needs an open window, so a handle already destroyed gives an
        // error and never reaches the script.
        if (w && !windows_.count(w)) return Error("Invalid window handle.");
        // Time since clockBase_ in either mode, so a script can change colours by elapsed time
        // without knowing which clock is in use.
        t = manualClock_ ? clockOffset_ : Clock::now() - clockBase_;
        if (!w) pixelReads_.push_back(t);
        script = screenScript_;
    }
    // The script runs on a copy, after the lock is released, so a slow script holds up no other
    // thread. Without a script every pixel reads as 0.
    return script ? script(x, y, t) : Result<uint32_t>(0u);
}

uint32_t FakeDesktop::heldModifiers() {
    std::lock_guard l(m_);
    ++modifierQueries_;
    return modifiersHeld_;
}

void FakeDesktop::raisePlaybackPriority() { std::lock_guard l(m_); ++priorityRaises_; }

// Jumps the manual clock to the due time and then adds the scripted lateness for this call. With a
// first lateness of 1 ms and a wait due at 10 ms, the clock ends at 11 ms, and a next wait due at
// 20 ms logs 9.
void FakeDesktop::virtualWaitUntil(Clock::time_point due) {
    std::lock_guard l(m_);
    const auto now = clockBase_ + clockOffset_;
    if (due > now) {
        // Rounded down to whole milliseconds, unlike the real waits: 9.2 ms is logged as 9.
        waits_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
        clockOffset_ = due - clockBase_;
    }
    // Lateness applies even when the due time had already passed, and such a call still uses up
    // its entry. Calls beyond the end of the list wake on time.
    if (virtualWaitCount_ < wakeLateness_.size())
        clockOffset_ += std::chrono::duration_cast<Clock::duration>(wakeLateness_[virtualWaitCount_]);
    ++virtualWaitCount_;
}

std::vector<Injection> FakeDesktop::injections() { std::lock_guard l(m_); return injections_; }
void FakeDesktop::clearInjections() {
    std::lock_guard l(m_);
    injections_.clear();
    injectionTimes_.clear();
}
std::set<uint16_t> FakeDesktop::heldKeys() { std::lock_guard l(m_); return heldKeys_; }
std::set<uint32_t> FakeDesktop::heldButtons() { std::lock_guard l(m_); return heldButtons_; }
std::vector<int64_t> FakeDesktop::waits() { std::lock_guard l(m_); return waits_; }
void FakeDesktop::recordWait(int64_t ms) { std::lock_guard l(m_); waits_.push_back(ms); }
// Looks at the stop key alone; registeredKeys() shows the others.
bool FakeDesktop::hotkeyRegistered() { std::lock_guard l(m_); return hotkeys_.contains(hotkeyStop); }
std::map<uint64_t, HotkeyChord> FakeDesktop::registeredKeys() {
    std::lock_guard l(m_);
    return hotkeys_;
}
// Marks a chord as held by another program, so that registerHotkey() refuses it. Keys the agent
// has already registered stay registered.
void FakeDesktop::holdKeyElsewhere(uint32_t modifiers, uint16_t vk, bool held) {
    std::lock_guard l(m_);
    if (held)
        heldElsewhere_.insert({modifiers, vk});
    else
        heldElsewhere_.erase({modifiers, vk});
}
bool FakeDesktop::hooksInstalled() { std::lock_guard l(m_); return mouseHook_ || keyboardHook_; }
bool FakeDesktop::overlayKeysRegistered() { std::lock_guard l(m_); return overlayKeys_; }
bool FakeDesktop::rawInputWatched() { std::lock_guard l(m_); return rawWatch_; }
int FakeDesktop::hookInstalls() { std::lock_guard l(m_); return hookInstalls_; }
std::map<WindowHandle, FakeWindow> FakeDesktop::windows() { std::lock_guard l(m_); return windows_; }
std::optional<FakeWindow> FakeDesktop::window(WindowKind kind) {
    std::lock_guard l(m_);
    for (auto& [h, w] : windows_)
        if (w.kind == kind) return w;
    return std::nullopt;
}
WindowHandle FakeDesktop::captured() { std::lock_guard l(m_); return captured_; }
bool FakeDesktop::autoStart() { std::lock_guard l(m_); return autoStart_; }

// Hooks first, then raw input, as Windows delivers one input.
void FakeDesktop::userKey(uint32_t wm, uint32_t vk, uint32_t flags) {
    // Queued rather than called directly, so the sink runs on the thread that runs the loop. The
    // hook state is checked when the task runs, so a hook removed in the meantime sees nothing,
    // while the raw input still follows.
    enqueue({0, 0, [this, wm, vk, flags] {
                 if (input_ && keyboardHook_) input_->onKeyboard(wm, {vk, flags});
                 deliverRaw(true);
             }});
}

void FakeDesktop::userMouse(uint32_t wm, int32_t x, int32_t y, uint32_t data, uint32_t flags) {
    enqueue({0, 0, [this, wm, x, y, data, flags] {
                 if (input_ && mouseHook_) input_->onMouse(wm, {x, y, data, flags});
                 deliverRaw(false);
             }});
}

void FakeDesktop::deliverRaw(bool keyboard) {
    bool watched;
    {
        std::lock_guard l(m_);
        watched = rawWatch_;
    }
    // Called with the lock released, since the sink may call back into the desktop, for example to
    // reinstall a hook.
    if (input_ && watched) input_->onRawInput(keyboard);
}

void FakeDesktop::pressF8() { pressKey(vk::F8); }

// Presses a key as far as hotkeys are concerned: it reaches neither hooks nor raw input. The chord
// is looked up when the task runs, so a registration queued earlier counts.
void FakeDesktop::pressKey(uint32_t key, uint32_t modifiers) {
    enqueue({0, 0, [this, key, modifiers] {
                 std::lock_guard l(m_);
                 uint64_t id = 0;
                 for (const auto& [registered, chord] : hotkeys_)
                     if (chord == HotkeyChord{modifiers, static_cast<uint16_t>(key)}) id = registered;
                 // While the overlay keys are registered, Enter and Escape go to them whatever the
                 // modifiers, ahead of a registered chord on the same key.
                 if (key == vk::Return && overlayKeys_) id = hotkeyEnter;
                 if (key == vk::Escape && overlayKeys_) id = hotkeyEscape;
                 // Goes to the front so the hotkey message is handled before anything queued after
                 // the key press. No notify is needed: the loop itself runs this task and checks
                 // the queue again before it sleeps.
                 if (id) queue_.push_front({wm::Hotkey, id, nullptr});
             }});
}

void FakeDesktop::windowMessage(WindowKind kind, uint32_t msg, uint64_t wParam, int64_t lParam) {
    enqueue({0, 0, [this, kind, msg, wParam, lParam] {
                 WindowHandle h = 0;
                 {
                     std::lock_guard l(m_);
                     // The search does not stop at the first match, so with two windows of one
                     // kind the message goes to the higher handle, which is the newer window. With
                     // none open the message is dropped.
                     for (auto& [handle, w] : windows_)
                         if (w.kind == kind) h = handle;
                 }
                 if (h && windowSink_) windowSink_->onWindowMessage(kind, h, msg, wParam, lParam);
             }});
}

void FakeDesktop::onUi(const std::function<void()>& fn) {
    {
        std::lock_guard l(m_);
        if (bound_ && std::this_thread::get_id() == uiThread_) {
            fn();  // already on the UI thread
            return;
        }
    }
    std::promise<void> done;
    // The task captures locals by reference, which holds because this call does not return until
    // the task has run. From another thread it therefore blocks until run() is draining the queue.
    enqueue({0, 0, [&] {
                 fn();
                 done.set_value();
             }});
    done.get_future().wait();
}

// Waits for the queue to empty and its last item to finish, including echoes that item queued. Not
// for use inside a queued task: busy_ stays true until the task returns, so the wait could not
// end.
void FakeDesktop::sync() {
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return queue_.empty() && !busy_; });
}

// Only reports the scripted answer and claims nothing, so repeated calls agree.
bool FakeDesktop::acquireSingleInstance() { std::lock_guard l(m_); return !singleTaken_; }
fsx::Path FakeDesktop::appPath() { return dataDir_ / "OrvaneAgent.exe"; }
bool FakeDesktop::autoStartEnabled() { std::lock_guard l(m_); return autoStart_; }

Status FakeDesktop::setAutoStart(bool on) {
    std::lock_guard l(m_);
    // A scripted failure leaves the earlier setting as it was.
    if (autoStartFailure_) return Error(*autoStartFailure_);
    autoStart_ = on;
    return std::nullopt;
}

Clock::time_point FakeDesktop::now() {
    std::lock_guard l(m_);
    return manualClock_ ? clockBase_ + clockOffset_ : Clock::now();
}

void FakeDesktop::bindUiThread() {
    std::lock_guard l(m_);
    bound_ = true;
    uiThread_ = std::this_thread::get_id();
}

void FakeDesktop::post(uint32_t message, uint64_t wParam) {
    {
        std::lock_guard l(m_);
        // Messages sent before the UI thread is bound are lost, whereas tasks passed to enqueue()
        // are kept until run() starts.
        if (!bound_) return;
    }
    enqueue({message, wParam, nullptr});
}

void FakeDesktop::enqueue(Item item) {
    {
        std::lock_guard l(m_);
        queue_.push_back(std::move(item));
    }
    cv_.notify_all();
}

void FakeDesktop::run(const std::function<bool(uint32_t, uint64_t)>& onMessage) {
    for (;;) {
        Item item;
        {
            std::unique_lock l(m_);
            cv_.wait(l, [this] { return !queue_.empty(); });
            item = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the pop, so sync() can't find the queue empty while the
            // item taken from it has yet to run.
            busy_ = true;
        }
        bool go = true;
        // Tasks leave `go` true; only a message whose handler returns false ends the loop.
        if (item.task) item.task();
        else go = onMessage(item.message, item.wParam);
        {
            std::lock_guard l(m_);
            busy_ = false;
        }
        // Wakes sync() before the loop may return, so waiting threads also learn that the last
        // item is done.
        cv_.notify_all();
        if (!go) return;
    }
}

// As Windows answers: one key per id, and a key that anyone (this program
// under another id, or another program) holds is refused.
Status FakeDesktop::registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) {
    std::lock_guard l(m_);
    // The scripted failure touches the stop key alone; other ids go on to the ordinary check.
    if (id == hotkeyStop && hotkeyFailure_) return Error(*hotkeyFailure_);
    const HotkeyChord chord{modifiers, vk};
    // An id already in use is refused even for the same chord, so changing a key means
    // unregistering it first.
    bool taken = hotkeys_.contains(id) || heldElsewhere_.contains(chord);
    for (const auto& [other, held] : hotkeys_) taken = taken || held == chord;
    if (taken) return Error("Hot key is already registered.");
    hotkeys_[id] = chord;
    return std::nullopt;
}

void FakeDesktop::unregisterHotkey(uint64_t id) { std::lock_guard l(m_); hotkeys_.erase(id); }
void FakeDesktop::setInputSink(InputSink* sink) { std::lock_guard l(m_); input_ = sink; }

namespace {
HookInstall hookOutcome(bool installed) {
    return {installed, installed ? "The operation completed successfully." : "Access is denied."};
}
}  // namespace

HookInstall FakeDesktop::installMouseHook() {
    std::lock_guard l(m_);
    mouseHook_ = !failMouseHook_;
    // Adds 1 on success and 0 on failure, so the count covers successful installs of both hooks.
    hookInstalls_ += mouseHook_;
    return hookOutcome(mouseHook_);
}

HookInstall FakeDesktop::installKeyboardHook() {
    std::lock_guard l(m_);
    keyboardHook_ = !failKeyboardHook_;
    hookInstalls_ += keyboardHook_;
    return hookOutcome(keyboardHook_);
}

void FakeDesktop::removeMouseHook() { std::lock_guard l(m_); mouseHook_ = false; }
void FakeDesktop::removeKeyboardHook() { std::lock_guard l(m_); keyboardHook_ = false; }

bool FakeDesktop::startRawInputWatch() {
    std::lock_guard l(m_);
    rawWatch_ = !noRawInput_;
    return rawWatch_;
}

void FakeDesktop::stopRawInputWatch() { std::lock_guard l(m_); rawWatch_ = false; }

// One flag stands for Enter and Escape together: both are registered or neither is, and a second
// registration without an unregister in between is refused.
Status FakeDesktop::registerOverlayKeys() {
    std::lock_guard l(m_);
    if (overlayKeysFailure_) return Error(*overlayKeysFailure_);
    if (overlayKeys_) return Error("Hot key is already registered.");
    overlayKeys_ = true;
    return std::nullopt;
}

void FakeDesktop::unregisterOverlayKeys() { std::lock_guard l(m_); overlayKeys_ = false; }

int FakeDesktop::integrityQueries() { std::lock_guard l(m_); return integrityQueries_; }

bool FakeDesktop::higherIntegrityAt(int32_t x, int32_t y) {
    std::lock_guard l(m_);
    ++integrityQueries_;
    if (!elevatedArea_) return false;
    const auto& a = *elevatedArea_;
    // The right and bottom edges lie outside: an area with left 100 and width 50 covers x from 100
    // to 149.
    return x >= a.left && x < a.left + a.width && y >= a.top && y < a.top + a.height;
}

std::string FakeDesktop::sessionWarning() { std::lock_guard l(m_); return sessionWarning_; }

// Must succeed before createWindow(), which returns 0 as long as there is no sink. On a scripted
// failure the sink is not stored.
Status FakeDesktop::prepareWindows(WindowSink* sink) {
    std::lock_guard l(m_);
    if (classFailure_) return Error(*classFailure_);
    windowSink_ = sink;
    return std::nullopt;
}

WindowHandle FakeDesktop::createWindow(WindowKind kind, const std::string& title, int32_t x,
                                       int32_t y, int32_t width, int32_t height) {
    WindowHandle h;
    WindowSink* sink;
    {
        std::lock_guard l(m_);
        if (failWindows_ || !windowSink_) return 0;
        h = nextWindow_++;
        // Stored before the first paint message, because paint() ignores handles it can't find
        // here.
        windows_[h] = FakeWindow{kind, title, x, y, width, height, {}, 0};
        sink = windowSink_;
    }
    sink->onWindowMessage(kind, h, wm::Paint, 0, 0);  // the first paint, before creation returns
    return h;
}

void FakeDesktop::destroyWindow(WindowHandle w) {
    std::lock_guard l(m_);
    windows_.erase(w);
    // A destroyed window can't keep the mouse capture.
    if (captured_ == w) captured_ = 0;
}

void FakeDesktop::invalidate(WindowHandle w) {
    enqueue({0, 0, [this, w] {
                 std::optional<WindowKind> kind;
                 {
                     std::lock_guard l(m_);
                     // Looked up again when the task runs, so a window destroyed after
                     // invalidate() gets no paint message.
                     if (auto it = windows_.find(w); it != windows_.end()) kind = it->second.kind;
                 }
                 if (kind && windowSink_) windowSink_->onWindowMessage(*kind, w, wm::Paint, 0, 0);
             }});
}

void FakeDesktop::setForeground(WindowHandle) {}
void FakeDesktop::setCapture(WindowHandle w) { std::lock_guard l(m_); captured_ = w; }
void FakeDesktop::releaseCapture() { std::lock_guard l(m_); captured_ = 0; }

void FakeDesktop::paint(WindowHandle w, const Shapes& shapes) {
    std::lock_guard l(m_);
    if (auto it = windows_.find(w); it != windows_.end()) {
        it->second.lastPaint = shapes;
        it->second.paints++;
    }
}

ScreenRect FakeDesktop::bounds() { std::lock_guard l(m_); return screen_; }

std::optional<ScreenPoint> FakeDesktop::pointerPosition() {
    std::lock_guard l(m_);
    // Whether the position is known is separate from its value: setCursor() moves the cursor but
    // does not make an unknown pointer known.
    if (!pointerKnown_) return std::nullopt;
    return ScreenPoint{cursorX_, cursorY_};
}

void FakeDesktop::placePointer(std::optional<ScreenPoint> at) {
    std::lock_guard l(m_);
    pointerKnown_ = at.has_value();
    if (at) cursorX_ = at->x, cursorY_ = at->y;
}

// The one path for keys, mouse input and cursor moves. A scripted failure returns before anything
// is recorded, so it leaves no held key, no cursor move and no echo.
Status FakeDesktop::inject(Injection inj) {
    {
        std::lock_guard l(m_);
        if (injectionBudget_ == 0) {
            injectionBudget_ = -1;  // fails once
            return Error(injectionFailure_);
        }
        if (injectionBudget_ > 0) --injectionBudget_;
        injections_.push_back(inj);
        // Taken before the cost is added, so it marks the start of the injection: with a cost of 1
        // ms, two back to back from 0 are logged at 0 and 1 ms.
        injectionTimes_.push_back(clockOffset_);
        if (virtualWaits_) clockOffset_ += std::chrono::duration_cast<Clock::duration>(injectionCost_);
        if (inj.kind == Injection::Kind::Key) {
            if (inj.up) heldKeys_.erase(inj.vk);
            else heldKeys_.insert(inj.vk);
        }
        if (inj.kind == Injection::Kind::Mouse && inj.flags != mouseflag::Wheel) {
            const bool press = inj.flags == 0x2 || inj.flags == 0x8 || inj.flags == 0x20;
            // Buttons are kept under their press flag. Each release flag is twice its press flag,
            // so halving finds the entry: 0x4 removes 0x2, and 0x40 removes 0x20.
            if (press) heldButtons_.insert(inj.flags);
            else heldButtons_.erase(inj.flags / 2);
        }
        if (inj.kind == Injection::Kind::Cursor) cursorX_ = inj.x, cursorY_ = inj.y;
    }
    // Outside the locked block, as enqueue() takes the lock itself.
    echo(inj);
    return std::nullopt;
}

// Plays sent input back to the hooks, marked as injected, so the agent must tell its own input
// from the user's. No raw input follows, unlike userKey() and userMouse().
void FakeDesktop::echo(const Injection& inj) {
    enqueue({0, 0, [this, inj] {
                 if (!input_) return;
                 int32_t x, y;
                 {
                     std::lock_guard l(m_);
                     // Read when the echo is delivered, so it shows any cursor move injected in
                     // the meantime.
                     x = cursorX_, y = cursorY_;
                 }
                 if (inj.kind == Injection::Kind::Key && keyboardHook_)
                     input_->onKeyboard(inj.up ? wm::KeyUp : wm::KeyDown, {inj.vk, hookflag::KeyInjected});
                 if (inj.kind == Injection::Kind::Cursor && mouseHook_)
                     input_->onMouse(wm::MouseMove, {x, y, 0, hookflag::MouseInjected});
                 // The hook record carries wheel data in its high 16 bits, hence the shift: 120
                 // becomes 0x780000.
                 if (inj.kind == Injection::Kind::Mouse && mouseHook_)
                     input_->onMouse(mouseMessageFor(inj.flags), {x, y, inj.data << 16, 0x01});
             }});
}

Status FakeDesktop::setCursor(int32_t x, int32_t y) {
    return inject({Injection::Kind::Cursor, x, y});
}

Status FakeDesktop::sendKey(uint16_t vk, bool up) {
    return inject({Injection::Kind::Key, 0, 0, vk, up});
}

Status FakeDesktop::sendMouse(uint32_t flags, uint32_t data) {
    return inject({Injection::Kind::Mouse, 0, 0, 0, false, flags, data});
}

std::unique_ptr<StopSignal> FakeDesktop::makeStopSignal() {
    bool v;
    {
        std::lock_guard l(m_);
        // Copied under the lock, then fixed in the new signal for its lifetime.
        v = virtualWaits_;
    }
    return std::make_unique<FakeStopSignal>(*this, v);
}

}  // namespace orvane::platform::fake

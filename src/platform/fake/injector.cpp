/*
 * Records each accepted injection with its time and applies its effects in two stages. The role's
 * send methods build an Injection and pass it to inject, which updates the log, the held sets, the
 * pointer and the keyboard on the caller's thread. echo then queues a loop task that shows the
 * same input to the hooks, so the sink hears of it later, on the UI thread. The remaining methods
 * are knobs and counters under the same mutex.
 */
#include "platform/fake/injector.h"

#include "platform/input_codes.h"

namespace orvane::platform::fake {

namespace {

// The hook message a SendInput mouse flag produces.
uint32_t mouseMessageFor(uint32_t flags) {
    // Matches a single flag; a combination of flags falls to the default and gives 0.
    switch (flags) {
    case mouseflag::LeftDown: return wm::LButtonDown;
    case mouseflag::LeftUp: return wm::LButtonUp;
    case mouseflag::RightDown: return wm::RButtonDown;
    case mouseflag::RightUp: return wm::RButtonUp;
    case mouseflag::MiddleDown: return wm::MButtonDown;
    case mouseflag::MiddleUp: return wm::MButtonUp;
    case mouseflag::Wheel: return wm::MouseWheel;
    default: return 0;
    }
}

}  // namespace

void Injector::failInjectionAfter(int calls, std::string text) {
    std::lock_guard l(m_);
    injectionBudget_ = calls;
    injectionFailure_ = std::move(text);
}

void Injector::setInjectionCost(std::chrono::nanoseconds cost) { std::lock_guard l(m_); injectionCost_ = cost; }
void Injector::holdModifiers(uint32_t held) {
    std::lock_guard l(m_);
    modifiersHeld_ = held;
    // The keyboard gets the same state so that registered keys count these modifiers too. The new
    // value replaces the old one; 0 releases them all.
    keyboard_.holdModifiers(held);
}
std::vector<Injection> Injector::injections() { std::lock_guard l(m_); return injections_; }

// Clears the log, and with it typedText(), but not the state: keys and buttons still down stay in
// the held sets, and typing stays open.
void Injector::clearInjections() {
    std::lock_guard l(m_);
    injections_.clear();
    injectionTimes_.clear();
}

std::set<uint16_t> Injector::heldKeys() { std::lock_guard l(m_); return heldKeys_; }
std::set<uint32_t> Injector::heldButtons() { std::lock_guard l(m_); return heldButtons_; }
std::vector<std::chrono::nanoseconds> Injector::injectionTimes() { std::lock_guard l(m_); return injectionTimes_; }
int Injector::modifierQueries() { std::lock_guard l(m_); return modifierQueries_; }
int Injector::priorityRaises() { std::lock_guard l(m_); return priorityRaises_; }

uint32_t Injector::heldModifiers() {
    std::lock_guard l(m_);
    ++modifierQueries_;
    // Answers with the user's modifiers alone; a modifier pressed through sendKey shows in
    // heldKeys() instead.
    return modifiersHeld_;
}

void Injector::raisePlaybackPriority() { std::lock_guard l(m_); ++priorityRaises_; }


void Injector::failRunStart(std::optional<std::string> t) { std::lock_guard l(m_); runStartFailure_ = std::move(t); }
int Injector::runsBegun() { std::lock_guard l(m_); return runsBegun_; }
int Injector::runsEnded() { std::lock_guard l(m_); return runsEnded_; }
size_t Injector::heldAtLastRunEnd() { std::lock_guard l(m_); return heldAtRunEnd_; }

Status Injector::beginRun(StopSignal&) {
    std::lock_guard l(m_);
    // Counted before the failure check, so a refused start counts as begun as well. The failure
    // stays until failRunStart clears it.
    ++runsBegun_;
    if (runStartFailure_) return Error(*runStartFailure_);
    return std::nullopt;
}

void Injector::endRun() {
    std::lock_guard l(m_);
    ++runsEnded_;
    // Releases nothing, just takes a snapshot: one key and one button still down give 2, and a run
    // that let go of everything gives 0.
    heldAtRunEnd_ = heldKeys_.size() + heldButtons_.size();
}

Status Injector::setCursor(int32_t x, int32_t y) { return inject({Injection::Kind::Cursor, x, y}); }
Status Injector::sendKey(uint16_t vk, bool up) { return inject({Injection::Kind::Key, 0, 0, vk, up}); }

Status Injector::sendMouse(uint32_t flags, uint32_t data) {
    return inject({Injection::Kind::Mouse, 0, 0, 0, false, flags, data});
}

Status Injector::typeChar(char32_t c, std::u32string_view) {
    Injection inj{Injection::Kind::Char};
    inj.ch = c;
    return inject(inj);
}

void Injector::endTyping() {
    std::lock_guard l(m_);
    typingOpen_ = false;
}

std::chrono::milliseconds Injector::doubleClickTime() {
    std::lock_guard l(m_);
    return doubleClickTime_;
}

void Injector::setDoubleClickTime(std::chrono::milliseconds t) {
    std::lock_guard l(m_);
    doubleClickTime_ = t;
}

bool Injector::typingOpen() {
    std::lock_guard l(m_);
    return typingOpen_;
}

std::u32string Injector::typedText() {
    std::lock_guard l(m_);
    std::u32string out;
    for (const auto& inj : injections_)
        if (inj.kind == Injection::Kind::Char) out += inj.ch;
    return out;
}

Status Injector::inject(Injection inj) {
    {
        std::lock_guard l(m_);
        // A budget of -1 means no limit. With failInjectionAfter(2, text) the budget goes 2, 1, 0
        // over two calls, the third fails and sets -1, and the fourth succeeds. The failed call is
        // not logged, costs no time and moves nothing.
        if (injectionBudget_ == 0) {
            injectionBudget_ = -1;  // fails once
            return Error(injectionFailure_);
        }
        if (injectionBudget_ > 0) --injectionBudget_;
        injections_.push_back(inj);
        // Pushed together with the injection under one lock, so both lists keep the same length
        // and order.
        injectionTimes_.push_back(time_.charge(injectionCost_));
        track(inj);
    }
    if (inj.kind == Injection::Kind::Cursor) pointer_.moveTo(inj.x, inj.y);
    if (inj.kind == Injection::Kind::Key) {
        // A registered key catches the press (the release goes on to the program).
        const bool caught = !inj.up && hotkeys_.catches(inj.vk, 0);
        // Comes after catches, so a modifier's own press is not counted among the modifiers held
        // for it. A caught press is still recorded as down, because the key is physically pressed
        // until its release.
        keyboard_.injected(inj.vk, inj.up);
        if (!caught) keyboard_.reached(inj.vk, inj.up);
    }
    echo(inj);
    return std::nullopt;
}

void Injector::track(const Injection& inj) {
    if (inj.kind == Injection::Kind::Key) {
        if (inj.up) heldKeys_.erase(inj.vk);
        else heldKeys_.insert(inj.vk);
    }
    // The wheel has no release, so it must not enter the held set.
    if (inj.kind == Injection::Kind::Mouse && inj.flags != mouseflag::Wheel) {
        const bool press = inj.flags == 0x2 || inj.flags == 0x8 || inj.flags == 0x20;
        if (press) heldButtons_.insert(inj.flags);
        else heldButtons_.erase(inj.flags / 2);
    }
    if (inj.kind == Injection::Kind::Char) typingOpen_ = true;
}

// Delivered where the pointer is when the UI thread gets to it, as the
// system reports it.
void Injector::echo(const Injection& inj) {
    loop_.enqueue([this, inj] {
        // Two setCursor calls to (10,10) and (20,20) made before the loop runs are both reported
        // at (20,20).
        const ScreenPoint at = pointer_.at();
        if (inj.kind == Injection::Kind::Key)
            hooks_.deliverKeyboard(inj.up ? wm::KeyUp : wm::KeyDown, {inj.vk, hookflag::KeyInjected});
        // A character reaches a Windows hook as VK_PACKET, pressed and released.
        if (inj.kind == Injection::Kind::Char)
            for (uint32_t m : {wm::KeyDown, wm::KeyUp}) hooks_.deliverKeyboard(m, {vk::Packet, hookflag::KeyInjected});
        if (inj.kind == Injection::Kind::Cursor)
            hooks_.deliverMouse(wm::MouseMove, {at.x, at.y, 0, hookflag::MouseInjected});
        if (inj.kind == Injection::Kind::Mouse)
            hooks_.deliverMouse(mouseMessageFor(inj.flags), {at.x, at.y, inj.data << 16, 0x01});
    });
}

}  // namespace orvane::platform::fake

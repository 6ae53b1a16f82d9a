/*
 * Turns scripted and injected input into InputSink calls, gated by flags that stand for the two
 * hooks and the raw-input watch. userKey and userMouse queue a task on the loop, while the
 * injector's echo calls the deliver methods from its own task and so gives no raw-input signal.
 * The knobs decide at install time whether an install succeeds. Without a sink no input is
 * reported, yet pressed keys are still tracked.
 */
#include "platform/fake/hooks.h"

#include "platform/input_codes.h"

namespace orvane::platform::fake {

namespace {
HookInstall hookOutcome(bool installed) {
    return {installed, installed ? "The operation completed successfully." : "Access is denied."};
}
}  // namespace

// Decides the next install and leaves a hook already in place alone.
void Hooks::failHooks(bool mouse, bool keyboard) {
    std::lock_guard l(m_);
    failMouseHook_ = mouse;
    failKeyboardHook_ = keyboard;
}

void Hooks::loseHooks() {
    std::lock_guard l(m_);
    mouseHook_ = keyboardHook_ = false;
}

void Hooks::noRawInput(bool none) { std::lock_guard l(m_); noRawInput_ = none; }
bool Hooks::hooksInstalled() { std::lock_guard l(m_); return mouseHook_ || keyboardHook_; }
bool Hooks::rawInputWatched() { std::lock_guard l(m_); return rawWatch_; }
int Hooks::hookInstalls() { std::lock_guard l(m_); return hookInstalls_; }

void Hooks::userKey(uint32_t wm, uint32_t vk, uint32_t flags) {
    loop_.enqueue([this, wm, vk, flags] {
        deliverKeyboard(wm, {vk, flags});
        deliverRaw(true);
    });
}

void Hooks::userMouse(uint32_t wm, int32_t x, int32_t y, uint32_t data, uint32_t flags) {
    loop_.enqueue([this, wm, x, y, data, flags] {
        deliverMouse(wm, {x, y, data, flags});
        deliverRaw(false);
    });
}

// Read on the UI thread without the lock: tests change the hooks between
// deliveries, and the loop's queue orders the two.
bool Hooks::deliverKeyboard(uint32_t wm, const KeyboardRecord& rec) {
    {
        std::lock_guard l(m_);
        // Updated before the hook is checked, so keyDown still answers correctly after loseHooks.
        // The lock ends with this block: the mutex is not recursive, and a sink that called
        // keyDown under it would deadlock.
        if (wm == wm::KeyDown || wm == wm::SysKeyDown) down_.insert(rec.vkCode);
        if (wm == wm::KeyUp || wm == wm::SysKeyUp) down_.erase(rec.vkCode);
    }
    if (!input_ || !keyboardHook_) return false;
    input_->onKeyboard(wm, rec);
    return input_->holdsBack(wm, rec);
}

void Hooks::deliverMouse(uint32_t wm, const MouseRecord& rec) {
    if (input_ && mouseHook_) input_->onMouse(wm, rec);
}

void Hooks::deliverRaw(bool keyboard) {
    bool watched;
    {
        std::lock_guard l(m_);
        watched = rawWatch_;
    }
    if (input_ && watched) input_->onRawInput(keyboard);
}

void Hooks::setInputSink(InputSink* sink) { std::lock_guard l(m_); input_ = sink; }

HookInstall Hooks::installMouseHook() {
    std::lock_guard l(m_);
    mouseHook_ = !failMouseHook_;
    // The bool adds 1 for a success and 0 for a refusal; installing again over a hook in place
    // counts again.
    hookInstalls_ += mouseHook_;
    return hookOutcome(mouseHook_);
}

HookInstall Hooks::installKeyboardHook() {
    std::lock_guard l(m_);
    keyboardHook_ = !failKeyboardHook_;
    hookInstalls_ += keyboardHook_;
    return hookOutcome(keyboardHook_);
}

void Hooks::removeMouseHook() { std::lock_guard l(m_); mouseHook_ = false; }
void Hooks::removeKeyboardHook() { std::lock_guard l(m_); keyboardHook_ = false; }

bool Hooks::startRawInputWatch() {
    std::lock_guard l(m_);
    rawWatch_ = !noRawInput_;
    return rawWatch_;
}

void Hooks::stopRawInputWatch() { std::lock_guard l(m_); rawWatch_ = false; }

bool Hooks::keyDown(uint16_t vk) {
    std::lock_guard l(m_);
    return down_.contains(vk);
}

}  // namespace orvane::platform::fake

#pragma once
// The fake hooks and raw-input watch: the user's input, scripted by tests,
// and the injector's input fed back, both delivered on the UI thread.
#include <mutex>
#include <set>

#include "platform/fake/loop.h"
#include "platform/hooks.h"

namespace orvane::platform::fake {

class Hooks final : public platform::Hooks {
public:
    explicit Hooks(Loop& loop) : loop_(loop) {}

    // ---- knobs ----
    void failHooks(bool mouse, bool keyboard);
    // The platform removes both hooks without telling anyone (as Windows does
    // with a hook that was too slow); input still shows as raw input.
    void loseHooks();
    // No raw-input watch on this desktop.
    void noRawInput(bool none);

    // ---- what happened ----
    bool hooksInstalled();
    bool rawInputWatched();
    int hookInstalls();  // successful installs of either hook so far

    // ---- the user's input, delivered on the UI thread ----
    // Hooks first, then raw input, as Windows delivers one input.
    void userKey(uint32_t wm, uint32_t vk, uint32_t flags = 0);
    void userMouse(uint32_t wm, int32_t x, int32_t y, uint32_t mouseData = 0, uint32_t flags = 0);
    // UI thread: a record reaches the sink while its hook is in place (the
    // injector's input comes back this way).
    // True when the sink held the record back (InputSink::holdsBack).
    bool deliverKeyboard(uint32_t wm, const KeyboardRecord& rec);
    void deliverMouse(uint32_t wm, const MouseRecord& rec);

    // ---- the role ----
    void setInputSink(InputSink* sink) override;
    HookInstall installMouseHook() override;
    HookInstall installKeyboardHook() override;
    void removeMouseHook() override;
    void removeKeyboardHook() override;
    // The keys pressed through the hooks' path (the user's or injected) and
    // not released, whether a hook was in place or not.
    bool keyDown(uint16_t vk) override;
    bool startRawInputWatch() override;
    void stopRawInputWatch() override;

private:
    void deliverRaw(bool keyboard);  // UI thread

    Loop& loop_;
    std::mutex m_;
    InputSink* input_ = nullptr;
    bool failMouseHook_ = false, failKeyboardHook_ = false;
    bool mouseHook_ = false, keyboardHook_ = false;
    bool rawWatch_ = false, noRawInput_ = false;
    int hookInstalls_ = 0;
    std::set<uint32_t> down_;  // keys whose press came by and no release yet
};

}  // namespace orvane::platform::fake

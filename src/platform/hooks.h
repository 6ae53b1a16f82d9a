#pragma once
// The user's input as it happens, for recording: the low-level hooks and the
// raw-input watch beside them. The UI thread only; the sink is called there.
#include <cstdint>
#include <string>

namespace orvane::platform {

// Low-level hook records, as the hooks deliver them.
struct KeyboardRecord {
    uint32_t vkCode = 0;
    uint32_t flags = 0;  // 0x10 = injected
};
struct MouseRecord {
    int32_t x = 0, y = 0;    // screen pixels of the virtual desktop
    uint32_t mouseData = 0;  // WM_MOUSEWHEEL: high 16 bits = signed delta
    uint32_t flags = 0;      // 0x01 injected, 0x02 injected from lower integrity
};

class InputSink {
public:
    virtual ~InputSink() = default;
    // Never throw: they run inside the platform's hook procedures.
    virtual void onKeyboard(uint32_t wmMessage, const KeyboardRecord& rec) noexcept = 0;
    virtual void onMouse(uint32_t wmMessage, const MouseRecord& rec) noexcept = 0;
    // Asked right after onKeyboard where the platform can keep a key from
    // every other program (Windows' low-level hook): true holds the record
    // back. Elsewhere never asked: the key goes on as well.
    virtual bool holdsBack(uint32_t /*wmMessage*/, const KeyboardRecord& /*rec*/) noexcept { return false; }
    // Raw input of a keyboard or mouse seen while the raw-input watch runs
    // (see startRawInputWatch); it reaches the sink whether the hooks work or not.
    virtual void onRawInput(bool /*keyboard*/) noexcept {}
};

// What installing a hook did: whether it is in place, and the platform's text
// of the call's outcome, kept also on success (a failure message names both
// hooks' outcomes).
struct HookInstall {
    bool installed = false;
    std::string text;
};

class Hooks {
public:
    virtual ~Hooks() = default;
    virtual void setInputSink(InputSink* sink) = 0;
    virtual HookInstall installMouseHook() = 0;
    virtual HookInstall installKeyboardHook() = 0;
    virtual void removeMouseHook() = 0;
    virtual void removeKeyboardHook() = 0;
    // Whether the keyboard's key `vk` is down now, whichever program has the
    // keyboard: what a hook put in place after a press asks, so as not to
    // wait for a release that came before it. True where it cannot be told.
    virtual bool keyDown(uint16_t /*vk*/) { return true; }
    // A second view of the user's input that does not depend on the hooks
    // (Windows: raw input, delivered to a background window): each mouse or
    // keyboard input reaches InputSink::onRawInput. The platform may remove a
    // low-level hook without telling anyone; this is how the agent notices.
    // False where there is no such view (the watch is then simply absent).
    virtual bool startRawInputWatch() { return false; }
    virtual void stopRawInputWatch() {}
};

}  // namespace orvane::platform

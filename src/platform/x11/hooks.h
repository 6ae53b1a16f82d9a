#pragma once
// The user's input on X11: XInput2 raw events on the UI thread's connection,
// turned into hook records (capture.h). No raw-input watch: the raw events
// are the hooks here, and nothing removes them behind the agent's back.
#include "platform/hooks.h"
#include "platform/x11/capture.h"

namespace orvane::x11 {

class Hooks final : public platform::Hooks {
public:
    Hooks(Display* d, int xiOpcode, KeyboardMap& keys, OwnInput& own)
        : d_(d), keys_(keys), capture_(d, xiOpcode, keys, own) {}
    ~Hooks() override;
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;

    void setInputSink(platform::InputSink* sink) override { capture_.setSink(sink); }
    platform::HookInstall installMouseHook() override { return capture_.setMouse(true); }
    platform::HookInstall installKeyboardHook() override { return capture_.setKeyboard(true); }
    void removeMouseHook() override { capture_.setMouse(false); }
    void removeKeyboardHook() override { capture_.setKeyboard(false); }
    bool keyDown(uint16_t vk) override;

    // The loop: an XInput2 event, then the end of the batch it came in.
    void onEvent(const XGenericEventCookie& cookie) { capture_.onEvent(cookie); }
    void endBatch() { capture_.endBatch(); }
    void onGrabbedKey(const XKeyEvent& e) { capture_.onGrabbedKey(e); }

private:
    Display* d_;
    KeyboardMap& keys_;
    Capture capture_;
};

}  // namespace orvane::x11

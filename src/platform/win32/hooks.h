#pragma once
// The user's input on Windows: the low-level mouse and keyboard hooks, and
// raw input to a message-only window beside them (the hook watchdog's second
// view). Both deliver on the UI thread that installed them.
#include <windows.h>

#include "platform/hooks.h"
#include "platform/win32/handles.h"

namespace orvane::win32 {

class Hooks final : public platform::Hooks {
public:
    Hooks() = default;
    ~Hooks() override;
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;

    void setInputSink(platform::InputSink* sink) override;
    platform::HookInstall installMouseHook() override;
    platform::HookInstall installKeyboardHook() override;
    void removeMouseHook() override;
    void removeKeyboardHook() override;
    bool keyDown(uint16_t vk) override;
    bool startRawInputWatch() override;
    void stopRawInputWatch() override;

private:
    UniqueHook mouseHook_, keyboardHook_;
    ATOM rawClass_ = 0;
    UniqueWindow rawWindow_;  // the raw-input watch's message-only window
};

// The sink the hooks and the raw-input watch deliver to (set by setInputSink).
platform::InputSink* currentInputSink();

}  // namespace orvane::win32

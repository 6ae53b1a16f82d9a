#pragma once
// Synthetic input through XTest on a connection of its own, so that the
// playback thread never touches the UI thread's connection. Calls are
// serialised; each returns once the server has taken the event.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"
#include "platform/injector.h"
#include "platform/x11/top_windows.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/own_input.h"
#include "platform/x11/translate.h"
#include "platform/x11/typist.h"
#include "platform/x11/xhandle.h"

namespace orvane::x11 {

class Injector final : public platform::Injector {
public:
    // Every event sent is noted in `own` first (see own_input.h).
    static Result<std::unique_ptr<Injector>> open(const std::string& displayName, OwnInput& own);
    ~Injector() override;

    Status setCursor(int32_t x, int32_t y) override;
    Status sendKey(uint16_t vk, bool up) override;
    Status sendMouse(uint32_t flags, uint32_t data) override;
    // A character as its keysym (see Typist), and the keycodes given back.
    Status typeChar(char32_t c, std::u32string_view next) override;
    void endTyping() override;
    std::chrono::milliseconds doubleClickTime() override;
    std::unique_ptr<platform::StopSignal> makeStopSignal() override;
    // Which of Ctrl, Shift, Alt and Super the server's key map shows down
    // (platform::modifier bits).
    uint32_t heldModifiers() override;
    void raisePlaybackPriority() override;
    // Through the window manager where one runs (top_windows.h), on a
    // connection opened at the first use.
    Status bringToFront(uint64_t handle) override;

private:
    Injector(UniqueDisplay d, OwnInput& own);
    void takeMappingChanges();
    Result<unsigned> keycodeForPress(uint16_t vk);
    Result<unsigned> bindSpare(KeySymValue keysym);
    void unbindSpare(unsigned keycode);
    Status sync(int ok);

    std::mutex m_;
    UniqueDisplay d_;
    KeyboardMap keys_;
    OwnInput& own_;
    Typist typist_{d_.get(), keys_, own_};
    WheelClicks wheel_;
    std::map<uint16_t, unsigned> held_;  // VK -> keycode pressed for it
    std::map<unsigned, KeySymValue> bound_;  // spare keycodes bound for a press
    std::once_flag listerOnce_;
    std::unique_ptr<WindowLister> lister_;
};

}  // namespace orvane::x11

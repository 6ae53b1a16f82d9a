#pragma once
// The fake injector: records every call, keeps what is pressed until it is
// released, and feeds its input back through the hooks flagged as injected.
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/hooks.h"
#include "platform/fake/hotkeys.h"
#include "platform/fake/keyboard.h"
#include "platform/fake/loop.h"
#include "platform/fake/pointer.h"
#include "platform/fake/programs.h"
#include "platform/fake/timebase.h"
#include "platform/injector.h"

namespace orvane::platform::fake {

struct Injection {
    enum class Kind { Cursor, Key, Mouse, Char } kind;
    int32_t x = 0, y = 0;    // Cursor
    uint16_t vk = 0;         // Key
    bool up = false;         // Key
    uint32_t flags = 0;      // Mouse
    uint32_t data = 0;       // Mouse
    char32_t ch = 0;         // Char: one character typed
    bool operator==(const Injection&) const = default;
};

class Injector final : public platform::Injector {
public:
    Injector(Timebase& time, Loop& loop, Hooks& hooks, Pointer& pointer, Keyboard& keyboard,
             Hotkeys& hotkeys, Programs& programs)
        : time_(time), loop_(loop), hooks_(hooks), pointer_(pointer), keyboard_(keyboard),
          hotkeys_(hotkeys), programs_(programs) {}

    // ---- knobs ----
    // After `calls` successful injections the next one fails (once) with `text`.
    void failInjectionAfter(int calls, std::string text);
    // Virtual waits: every injection call moves the clock on by `cost`.
    void setInjectionCost(std::chrono::nanoseconds cost);
    // What heldModifiers() answers: the modifier keys the user holds.
    void holdModifiers(uint32_t held);
    // What doubleClickTime() answers (500 ms, Windows' default, unless set).
    void setDoubleClickTime(std::chrono::milliseconds t);
    // beginRun's answer from now on: this error, or none.
    void failRunStart(std::optional<std::string> text);

    // ---- what happened ----
    std::vector<Injection> injections();
    void clearInjections();
    std::set<uint16_t> heldKeys();
    std::set<uint32_t> heldButtons();  // press flags of buttons still down
    // Whether characters were typed since the last endTyping(): what a
    // backend took for typing is still taken.
    bool typingOpen();
    // The characters typed so far, in order (Injection::Kind::Char).
    std::u32string typedText();
    // The clock (since the manual clock's start) at each injection call, in
    // the order of injections().
    std::vector<std::chrono::nanoseconds> injectionTimes();
    int modifierQueries();
    int priorityRaises();
    // Runs begun and ended (beginRun, endRun), and how many keys and buttons
    // were held when the last one ended.
    int runsBegun();
    int runsEnded();
    size_t heldAtLastRunEnd();

    // ---- the role ----
    Status beginRun(StopSignal& stop) override;
    void endRun() override;
    Status setCursor(int32_t x, int32_t y) override;
    Status sendKey(uint16_t vk, bool up) override;
    Status sendMouse(uint32_t flags, uint32_t data) override;
    Status typeChar(char32_t c, std::u32string_view next) override;
    void endTyping() override;
    std::chrono::milliseconds doubleClickTime() override;
    std::unique_ptr<StopSignal> makeStopSignal() override { return time_.makeStopSignal(); }
    uint32_t heldModifiers() override;
    void raisePlaybackPriority() override;
    Clock::time_point now() override { return time_.now(); }
    Status bringToFront(uint64_t handle) override { return programs_.bringToFront(handle); }
    Status postToWindow(uint64_t handle, uint32_t message, uint64_t wParam, int32_t x, int32_t y) override {
        return programs_.post(handle, message, wParam, x, y);
    }

private:
    Status inject(Injection inj);
    void track(const Injection& inj);  // under m_
    void echo(const Injection& inj);   // injected input back through the hooks

    Timebase& time_;
    Loop& loop_;
    Hooks& hooks_;
    Pointer& pointer_;
    Keyboard& keyboard_;
    Hotkeys& hotkeys_;
    Programs& programs_;
    std::mutex m_;
    int injectionBudget_ = -1;
    std::string injectionFailure_;
    std::chrono::nanoseconds injectionCost_{};
    std::vector<Injection> injections_;
    std::vector<std::chrono::nanoseconds> injectionTimes_;
    std::set<uint16_t> heldKeys_;
    std::set<uint32_t> heldButtons_;
    bool typingOpen_ = false;
    std::chrono::milliseconds doubleClickTime_{500};
    uint32_t modifiersHeld_ = 0;
    int modifierQueries_ = 0, priorityRaises_ = 0;
    std::optional<std::string> runStartFailure_;
    int runsBegun_ = 0, runsEnded_ = 0;
    size_t heldAtRunEnd_ = 0;
};

}  // namespace orvane::platform::fake

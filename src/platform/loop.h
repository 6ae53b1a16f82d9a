#pragma once
// The agent's UI loop: its thread messages (Mailbox, any thread) and the loop
// that handles them (MessageLoop, the UI thread).
#include <cstdint>
#include <functional>

namespace orvane::platform {

// Thread messages of the agent's UI loop.
inline constexpr uint32_t msgStartRecord = 0x8011;
inline constexpr uint32_t msgStopCapture = 0x8012;
inline constexpr uint32_t msgOpenOverlay = 0x8013;
inline constexpr uint32_t msgShutdown = 0x8014;
inline constexpr uint32_t msgArmHotkey = 0x8015;
inline constexpr uint32_t msgReleaseHotkey = 0x8016;
inline constexpr uint32_t msgChangeKeys = 0x8017;  // new key bindings to try (wParam: generation)
inline constexpr uint32_t msgReloadKeys = 0x8018;  // the bindings changed (a macro was deleted)
inline constexpr uint32_t msgPauseKeys = 0x8019;   // wParam 1: the idle keys pause; 0: they come back
inline constexpr uint32_t msgPlayKeyHandedOver = 0x801A;  // the UI thread's own: see UiLoop::handOverPlayKey
inline constexpr uint32_t msgLastAgentMessage = msgPlayKeyHandedOver;

// Any thread: hands a message to the UI loop.
class Mailbox {
public:
    virtual ~Mailbox() = default;
    // Dropped when no UI thread is bound yet. wParam carries the request's
    // generation for the hand-off messages.
    virtual void post(uint32_t message, uint64_t wParam = 0) = 0;
};

// The UI thread only. Callbacks into the agent from every UI role (the
// loop's handler, InputSink, WindowSink) run on this thread, return quickly
// and never throw.
class MessageLoop {
public:
    virtual ~MessageLoop() = default;
    // Called on the thread that will run the loop, before anything is posted.
    virtual void bindUiThread() = 0;
    // Runs the loop: thread messages go to onMessage (return false to leave
    // the loop); window messages go to the WindowSink. Returns when the loop
    // ends.
    virtual void run(const std::function<bool(uint32_t msg, uint64_t wParam)>& onMessage) = 0;
    // From inside a handler: the input the system has already taken reaches
    // the hooks and the registered keys now, in order. Only where input
    // waits in a queue of the loop's own (X11's connection); elsewhere the
    // hooks are called as the input comes, and there is nothing to do.
    virtual void deliverPending() {}
};

}  // namespace orvane::platform

#pragma once
// The agent's own XTest input on its way back: the injector notes each event
// before it sends it, and the capture claims the raw event that comes back
// for it. XTest gives every client's input the same XTEST devices (xdotool,
// a VNC server, a key-binding daemon), so the device alone cannot tell the
// agent's own keys from the user's: only an event that the injector sent
// and the capture has not claimed yet counts as injected.
#include <cstddef>
#include <deque>
#include <mutex>

namespace orvane::x11 {

class OwnInput {
public:
    enum class Kind { Key, Button, Motion };

    // Before the request goes: its raw event may come back at once.
    void sent(Kind kind, unsigned code = 0, bool press = false);
    // Whether an XTEST event is one of the agent's own; it is then claimed.
    bool claim(Kind kind, unsigned code = 0, bool press = false);
    // The capture starts listening for `kind`: what was sent before can no
    // longer come back to it.
    void forget(Kind kind);

    // Notes kept at most: beyond it the oldest go (events that never came
    // back, such as a move to where the pointer already was).
    static constexpr size_t maxPending = 1024;

private:
    struct Sent {
        Kind kind;
        unsigned code;
        bool press;
    };
    std::mutex m_;
    std::deque<Sent> pending_;
};

}  // namespace orvane::x11

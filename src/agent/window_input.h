#pragma once
// A step as the window messages that play it without moving the mouse: the
// messages a program gets from a real click or key, posted to its window.
// What the run has pressed so far shows in each message's wParam (the MK_
// bits of the buttons and of Shift and Ctrl), as it would for real input.
#include <cstdint>
#include <set>
#include <vector>

#include "core/timeline/event.h"

namespace orvane::agent {

struct PostedMessage {
    uint32_t message = 0;  // WM_*
    uint64_t wParam = 0;
    bool operator==(const PostedMessage&) const = default;
};

class BackgroundInput {
public:
    // The messages of `step` in order (none for a step that has no input),
    // and what it presses and releases taken into account for the next.
    std::vector<PostedMessage> messages(const timeline::Event& step);
    // One typed character: a UTF-16 unit a WM_CHAR each (two for a
    // character beyond the first plane); a line break and a tab as the
    // Enter and Tab keys, whose characters the program's own message loop
    // makes (TranslateMessage), as it does for a key step's.
    std::vector<PostedMessage> typed(char32_t c) const;
    // The releases of every button and key still pressed, for the end of a run.
    std::vector<PostedMessage> releases() const;
    bool holdsAnything() const { return buttons_ != 0 || !keys_.empty(); }

private:
    uint32_t held() const;  // MK_ bits of the buttons and modifiers held
    PostedMessage key(uint16_t vk, bool up) const;

    uint32_t buttons_ = 0;  // MK_ bits
    std::set<uint16_t> keys_;
};

}  // namespace orvane::agent

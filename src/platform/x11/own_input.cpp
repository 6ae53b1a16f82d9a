#include "platform/x11/own_input.h"

#include <algorithm>

namespace orvane::x11 {

void OwnInput::sent(Kind kind, unsigned code, bool press) {
    std::lock_guard lock(m_);
    if (pending_.size() >= maxPending) pending_.pop_front();
    pending_.push_back({kind, code, press});
}

// The oldest match: events of one kind come back in the order they went.
bool OwnInput::claim(Kind kind, unsigned code, bool press) {
    std::lock_guard lock(m_);
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Sent& s) {
        return s.kind == kind && s.code == code && s.press == press;
    });
    if (it == pending_.end()) return false;
    pending_.erase(it);
    return true;
}

void OwnInput::forget(Kind kind) {
    std::lock_guard lock(m_);
    std::erase_if(pending_, [kind](const Sent& s) { return s.kind == kind; });
}

}  // namespace orvane::x11

#include "platform/x11/button.h"

#include <string>

#include "platform/x11/hotkey.h"
#include "platform/x11/xerror.h"

namespace orvane::x11 {

Status Button::grab() {
    if (armed_) return std::nullopt;
    std::optional<XErrorEvent> err;
    const unsigned own = modifierMaskOf(keys_, modifiers_);
    {
        ErrorTrap trap(d_);
        // No confine window and no cursor: the pointer keeps moving as it
        // did, and the grab ends by itself with the button's release.
        for (unsigned mods : lockCombinations(keys_))
            XGrabButton(d_, button_, own | mods, DefaultRootWindow(d_), False,
                        ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync, None, None);
        err = trap.check();
    }
    if (err) {
        ungrabAll();
        std::string reason = errorText(d_, err->error_code);
        if (err->error_code == BadAccess)
            reason += ": another program has grabbed mouse button " + std::to_string(button_);
        return Error(reason);
    }
    armed_ = true;
    down_ = false;
    return std::nullopt;
}

// Ungrabbing a combination this client does not hold does nothing, which is
// what makes the roll-back of a partial grab safe.
void Button::ungrabAll() {
    ErrorTrap trap(d_);
    const unsigned own = modifierMaskOf(keys_, modifiers_);
    for (unsigned mods : lockCombinations(keys_)) XUngrabButton(d_, button_, own | mods, DefaultRootWindow(d_));
    trap.check();
}

void Button::release() {
    if (!armed_) return;
    ungrabAll();
    armed_ = false;
    down_ = false;
}

bool Button::swallows(const XButtonEvent& e, bool& fire) {
    fire = false;
    if (!armed_ || e.button != button_ || e.window != e.root) return false;
    if (e.type == ButtonRelease) {
        // The same button with other modifiers may be another of the agent's.
        if (!down_) return false;
        down_ = false;
        return true;
    }
    if ((e.state & anyModifierMask(keys_)) != modifierMaskOf(keys_, modifiers_)) return false;
    fire = !down_;
    down_ = true;
    return true;
}

}  // namespace orvane::x11

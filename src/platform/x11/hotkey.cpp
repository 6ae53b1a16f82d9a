#include "platform/x11/hotkey.h"

#include "platform/x11/xlib.h"

#include <algorithm>

#include "platform/input_codes.h"
#include "platform/x11/xerror.h"

namespace orvane::x11 {

std::vector<unsigned> lockCombinations(KeyboardMap& keys) {
    const unsigned locks[] = {LockMask, keys.modifierMaskOf(XK_Num_Lock), keys.modifierMaskOf(XK_Scroll_Lock)};
    std::vector<unsigned> combos{0};
    for (unsigned lock : locks) {
        if (!lock || std::find(combos.begin(), combos.end(), lock) != combos.end()) continue;
        const size_t n = combos.size();
        for (size_t i = 0; i < n; ++i) combos.push_back(combos[i] | lock);
    }
    return combos;
}

unsigned modifierMaskOf(KeyboardMap& keys, uint32_t modifiers) {
    namespace mod = platform::hotkeymod;
    const unsigned alt = keys.modifierMaskOf(XK_Alt_L);
    const unsigned super = keys.modifierMaskOf(XK_Super_L);
    unsigned mask = 0;
    if (modifiers & mod::Control) mask |= ControlMask;
    if (modifiers & mod::Shift) mask |= ShiftMask;
    if (modifiers & mod::Alt) mask |= alt ? alt : Mod1Mask;
    if (modifiers & mod::Win) mask |= super ? super : Mod4Mask;
    return mask;
}

unsigned anyModifierMask(KeyboardMap& keys) {
    namespace mod = platform::hotkeymod;
    return modifierMaskOf(keys, mod::Control | mod::Shift | mod::Alt | mod::Win);
}

Status Hotkey::grab() {
    if (armed()) return std::nullopt;
    const char* name = XKeysymToString(keysym_);
    const std::string keyName = name ? name : "the";
    const unsigned keycode = keys_.keycodeFor(keysym_);
    if (!keycode) return Error("the keyboard mapping has no " + keyName + " key");
    std::optional<XErrorEvent> err;
    const unsigned own = modifierMaskOf(keys_, modifiers_);
    {
        ErrorTrap trap(d_);
        for (unsigned mods : lockCombinations(keys_))
            XGrabKey(d_, static_cast<int>(keycode), own | mods, DefaultRootWindow(d_), False,
                     GrabModeAsync, GrabModeAsync);
        err = trap.check();
    }
    if (err) {
        ungrabAll(keycode);
        std::string reason = errorText(d_, err->error_code);
        if (err->error_code == BadAccess) reason += ": another program has grabbed " + keyName;
        return Error(reason);
    }
    keycode_ = keycode;
    down_ = false;
    return std::nullopt;
}

// Ungrabbing a combination this client does not hold does nothing, which is
// what makes the roll-back of a partial grab safe.
void Hotkey::ungrabAll(unsigned keycode) {
    ErrorTrap trap(d_);
    const unsigned own = modifierMaskOf(keys_, modifiers_);
    for (unsigned mods : lockCombinations(keys_))
        XUngrabKey(d_, static_cast<int>(keycode), own | mods, DefaultRootWindow(d_));
    trap.check();
}

void Hotkey::release() {
    if (!armed()) return;
    ungrabAll(keycode_);
    keycode_ = 0;
    down_ = false;
}

bool Hotkey::swallows(const XKeyEvent& e, bool& fire) {
    fire = false;
    if (!armed() || e.keycode != keycode_) return false;
    if (e.type == KeyRelease) {
        // Another key on the same keycode (other modifiers) may be the one down.
        if (!down_) return false;
        down_ = false;
        return true;
    }
    // The same key with other modifiers is someone else's (another of the
    // agent's keys, or typing in the overlay).
    if ((e.state & anyModifierMask(keys_)) != modifierMaskOf(keys_, modifiers_)) return false;
    fire = !down_;  // with detectable auto-repeat, repeats are presses without releases
    down_ = true;
    // A press that activated the passive grab (reported on the root) would
    // keep the whole keyboard with this client until the key goes up: what
    // a stop releases meanwhile (the keys a run holds) would reach no other
    // program. Give the keyboard back at once, as RegisterHotKey never takes
    // it. The release then goes to the focused program, as WM_KEYUP does on
    // Windows, and is not seen here: every later press counts as new.
    if (e.window == e.root && !keepKeyboard_) {
        XUngrabKeyboard(d_, CurrentTime);
        XFlush(d_);
        down_ = false;
    }
    return true;
}

}  // namespace orvane::x11

/*
 * Keeps a local copy of the server's keysym table and modifier map, so that lookups in either
 * direction are scans of memory. The constructor fills the copy and onEvent refills it when a
 * mapping change arrives, so the owner must pass this connection's events there or lookups go
 * stale. Only the NumLock state is asked of the server at each use.
 */
#include "platform/x11/keyboard.h"

#include "platform/x11/xlib.h"

namespace orvane::x11 {

KeyboardMap::KeyboardMap(Display* d) : d_(d) {
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(d_, &opcode, &xkbEventBase_, &error, &major, &minor)) {
        // Load-bearing: a client that uses XKB (Xlib does) gets no core
        // MappingNotify when the layout is switched, only these.
        const unsigned mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(d_, XkbUseCoreKbd, mask, mask);
    } else {
        xkbEventBase_ = -1;
    }
    // Loaded after the events are selected, so a change in between is still announced.
    reload();
}

void KeyboardMap::reload() {
    XDisplayKeycodes(d_, &minKeycode_, &maxKeycode_);
    const int count = maxKeycode_ - minKeycode_ + 1;
    KeySym* raw = XGetKeyboardMapping(d_, static_cast<KeyCode>(minKeycode_), count, &perKeycode_);
    syms_.clear();
    if (raw) {
        syms_.assign(raw, raw + count * perKeycode_);
        XFree(raw);
    } else {
        // With no levels, keysymAt turns down every lookup before it indexes the empty table.
        perKeycode_ = 0;
    }

    modifierKeycodes_.assign(8, {});
    if (XModifierKeymap* mods = XGetModifierMapping(d_)) {
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < mods->max_keypermod; ++k)
                if (KeyCode kc = mods->modifiermap[m * mods->max_keypermod + k])
                    modifierKeycodes_[m].push_back(kc);
        XFreeModifiermap(mods);
    }
}

bool KeyboardMap::onEvent(XEvent& e) {
    bool changed = false;
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
        changed = e.xmapping.request != MappingPointer;
    } else if (xkbEventBase_ >= 0 && e.type == xkbEventBase_) {
        // All XKB events share one event type; the kind is in xkb_type.
        const int kind = reinterpret_cast<XkbAnyEvent*>(&e)->xkb_type;
        changed = kind == XkbNewKeyboardNotify || kind == XkbMapNotify;
    }
    if (changed) reload();
    return changed;
}

KeySymValue KeyboardMap::keysymAt(unsigned keycode, int level) const {
    if (keycode < static_cast<unsigned>(minKeycode_) || keycode > static_cast<unsigned>(maxKeycode_) ||
        level >= perKeycode_)
        return NoSymbol;
    // One row per keycode: with minimum 8 and 7 levels, keycode 10 at level 1 is index 15.
    return syms_[(keycode - minKeycode_) * perKeycode_ + level];
}

uint16_t KeyboardMap::vkForKeycode(unsigned keycode) const {
    const KeySymValue base = keysymAt(keycode, 0);
    const KeySymValue shifted = keysymAt(keycode, 1);
    // The 7 key with KP_Home below KP_7 gives 0x67 with NumLock on, 0x24 with it off.
    if (isKeypadDigit(shifted) && numLockOn()) return vkForKeysym(shifted);
    if (base != NoSymbol) return vkForKeysym(base);
    return vkForKeysym(shifted);
}

unsigned KeyboardMap::keycodeFor(KeySymValue keysym) const {
    // Levels go outermost, so an unshifted match on a high keycode beats a shifted one on a low
    // keycode.
    for (int level = 0; level < perKeycode_; ++level)
        for (int kc = minKeycode_; kc <= maxKeycode_; ++kc)
            if (keysymAt(kc, level) == keysym) return kc;
    return 0;
}

bool KeyboardMap::isEmpty(unsigned keycode) const {
    for (int level = 0; level < perKeycode_; ++level)
        if (keysymAt(keycode, level) != NoSymbol) return false;
    return true;
}

unsigned KeyboardMap::spareKeycode() const {
    for (int kc = maxKeycode_; kc >= minKeycode_; --kc)
        if (isEmpty(static_cast<unsigned>(kc))) return kc;
    return 0;
}

unsigned KeyboardMap::modifierMaskOf(KeySymValue keysym) const {
    for (int m = 0; m < 8; ++m)
        for (unsigned kc : modifierKeycodes_[m])
            for (int level = 0; level < perKeycode_; ++level)
                if (keysymAt(kc, level) == keysym) return 1u << m;
    return 0;
}

bool KeyboardMap::numLockOn() const {
    XkbStateRec state{};
    if (XkbGetState(d_, XkbUseCoreKbd, &state) != Success) return false;
    return state.locked_mods & modifierMaskOf(XK_Num_Lock);
}

}  // namespace orvane::x11

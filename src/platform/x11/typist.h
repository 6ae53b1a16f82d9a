#pragma once
// Typing characters on X, whatever the layout and the input method: each
// character's keysym goes on a keycode that had nothing on it, is pressed
// and released there, and the keycodes are given back afterwards.
//
// A program reads the keysym of a key event from the mapping as it is when
// it gets to the event, not as it was when the key was pressed. And a
// program that gets several mapping changes in quick succession may refresh
// its copy of the mapping for some of them only (Xlib notes a change that
// arrives during a refresh, then clears the note). So the typist changes the
// mapping rarely, and all its keycodes in one request: the characters of a
// text that are not yet on a keycode go on one together, as many as there are
// keycodes, and a keycode takes another keysym, or is given back, only
// `settle` after the last key typed.
#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/own_input.h"
#include "platform/x11/xlib.h"

namespace orvane::x11 {

class Typist {
public:
    using Clock = std::chrono::steady_clock;
    // Far above the time an idle client takes to read its events, short
    // enough that a text with more distinct characters than keycodes still
    // types at hundreds of characters a second.
    static constexpr std::chrono::milliseconds settle{50};
    // Keycodes taken at most; the others stay free for the rest of the
    // desktop (and for the keys a keyboard lacks, see Injector).
    static constexpr size_t maxKeycodes = 32;

    Typist(Display* d, KeyboardMap& keys, OwnInput& own) : d_(d), keys_(keys), own_(own) {}
    ~Typist() { restore(); }
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    // Presses and releases the key of `c`, which is no control character.
    // `next`: the characters that follow it in the same text, put on
    // keycodes along with `c` when it needs one.
    Status type(char32_t c, std::u32string_view next = {});
    // Gives every keycode back (once the last key has settled) that still
    // shows what the typist put there; another program's change stays.
    void restore();
    bool holdsKeycodes() const { return !slots_.empty(); }

private:
    // A keycode's XKB description as it was before the typist took it.
    struct Original {
        unsigned char types[XkbNumKbdGroups] = {};
        unsigned char groupInfo = 0, width = 0;
        std::vector<KeySym> syms;
    };
    struct Slot {
        unsigned keycode;
        KeySymValue keysym;  // NoSymbol: free, showing its original
        Clock::time_point used;
        Original original;
        bool read = false;  // original is known
    };
    Slot* find(KeySymValue keysym);
    Status place(KeySymValue keysym, std::u32string_view next);
    bool takeKeycodes();
    Status write();
    bool shows(XkbDescPtr xkb, const Slot& s, KeySymValue keysym) const;
    void show(XkbDescPtr xkb, const Slot& s) const;

    Display* d_;
    KeyboardMap& keys_;
    OwnInput& own_;
    std::vector<Slot> slots_;  // ascending keycodes
    std::vector<KeySymValue> written_;  // what each slot's keycode shows
    Clock::time_point last_{};
};

}  // namespace orvane::x11

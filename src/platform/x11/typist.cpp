#include "platform/x11/typist.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/x11/keymap.h"
#include "platform/x11/xerror.h"

namespace orvane::x11 {

namespace {

std::string codePoint(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

struct FreeKeyboard {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};
using UniqueXkb = std::unique_ptr<XkbDescRec, FreeKeyboard>;

}  // namespace

Status Typist::type(char32_t c, std::u32string_view next) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return Error("no key types the control character " + codePoint(c));
    const KeySymValue keysym = keysymForChar(c);
    Slot* slot = find(keysym);
    if (!slot) {
        if (auto err = place(keysym, next)) return err;
        slot = find(keysym);
        if (!slot) return Error("no free keycode to type " + codePoint(c));
    }
    own_.sent(OwnInput::Kind::Key, slot->keycode, true);
    own_.sent(OwnInput::Kind::Key, slot->keycode, false);
    const bool ok = XTestFakeKeyEvent(d_, slot->keycode, True, CurrentTime) &&
                    XTestFakeKeyEvent(d_, slot->keycode, False, CurrentTime);
    XSync(d_, False);
    slot->used = last_ = Clock::now();
    if (!ok) return Error("the X server refused the XTEST request");
    return std::nullopt;
}

Typist::Slot* Typist::find(KeySymValue keysym) {
    for (Slot& s : slots_)
        if (s.keysym == keysym) return &s;
    return nullptr;
}

// Puts `keysym` and the next characters that have no keycode yet on free
// keycodes; when none is free, every keycode is given the characters from
// here on, once the keys typed so far have settled.
Status Typist::place(KeySymValue keysym, std::u32string_view next) {
    if (slots_.empty() && !takeKeycodes()) return Error("no free keycode");
    auto isFree = [](const Slot& s) { return s.keysym == NoSymbol; };
    if (std::none_of(slots_.begin(), slots_.end(), isFree)) {
        std::this_thread::sleep_until(last_ + settle);
        for (Slot& s : slots_) s.keysym = NoSymbol;
    }
    auto freeSlot = std::find_if(slots_.begin(), slots_.end(), isFree);
    freeSlot->keysym = keysym;
    for (size_t i = 0; i < next.size() && freeSlot != slots_.end(); ++i) {
        const KeySymValue upcoming = keysymForChar(next[i]);
        if (next[i] < 0x20 || find(upcoming)) continue;
        freeSlot = std::find_if(freeSlot, slots_.end(), isFree);
        if (freeSlot != slots_.end()) freeSlot->keysym = upcoming;
    }
    return write();
}

// The highest keycodes with nothing on them, leaving at least one free.
bool Typist::takeKeycodes() {
    keys_.reload();
    int min = 0, max = 0;
    XDisplayKeycodes(d_, &min, &max);
    std::vector<unsigned> spare;
    for (unsigned kc = static_cast<unsigned>(max); kc >= static_cast<unsigned>(min) && kc > 0; --kc)
        if (keys_.isEmpty(kc)) spare.push_back(kc);
    if (spare.size() < 2) return false;
    spare.resize(std::min(spare.size() - 1, maxKeycodes));
    for (auto it = spare.rbegin(); it != spare.rend(); ++it) slots_.push_back({*it, NoSymbol, {}});
    written_.assign(slots_.size(), NoSymbol);
    return true;
}

// One request for all keycodes, so that a program sees one change. Keycodes
// between them are written back as they are; a keycode of ours that another
// program has changed meanwhile is left to it and dropped.
Status Typist::write() {
    UniqueXkb xkb(XkbGetMap(d_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
    if (!xkb) return Error("cannot read the keyboard mapping (XKB)");
    for (size_t i = slots_.size(); i-- > 0;) {
        Slot& s = slots_[i];
        if (!s.read) {
            const XkbSymMapRec& m = xkb->map->key_sym_map[s.keycode];
            std::copy(std::begin(m.kt_index), std::end(m.kt_index), s.original.types);
            s.original.groupInfo = m.group_info;
            s.original.width = m.width;
            const KeySym* syms = XkbKeySymsPtr(xkb.get(), s.keycode);
            s.original.syms.assign(syms, syms + XkbKeyNumSyms(xkb.get(), s.keycode));
            s.read = true;
        }
        if (shows(xkb.get(), s, written_[i])) continue;
        slots_.erase(slots_.begin() + static_cast<long>(i));
        written_.erase(written_.begin() + static_cast<long>(i));
    }
    if (slots_.empty()) return Error("no free keycode");
    for (const Slot& s : slots_) show(xkb.get(), s);
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<KeyCode>(slots_.front().keycode);
    changes.num_key_syms = static_cast<unsigned char>(slots_.back().keycode - slots_.front().keycode + 1);
    ErrorTrap trap(d_);
    XkbChangeMap(d_, xkb.get(), &changes);
    const auto err = trap.check();
    keys_.reload();
    if (err) return Error("cannot change the keyboard mapping: " + errorText(d_, err->error_code));
    for (size_t i = 0; i < slots_.size(); ++i) written_[i] = slots_[i].keysym;
    return std::nullopt;
}

bool Typist::shows(XkbDescPtr xkb, const Slot& s, KeySymValue keysym) const {
    const int n = XkbKeyNumSyms(xkb, s.keycode);
    const KeySym* syms = XkbKeySymsPtr(xkb, s.keycode);
    if (keysym != NoSymbol) return n == 2 && syms[0] == keysym && syms[1] == keysym;
    return std::equal(syms, syms + n, s.original.syms.begin(), s.original.syms.end());
}

// The keysym on both levels of the alphabetic type, which takes Shift and
// Caps Lock for its own: neither changes the character (on a one-level key
// programs would still turn a letter upper case under Caps Lock). A free
// keycode as it was.
void Typist::show(XkbDescPtr xkb, const Slot& s) const {
    const int kc = static_cast<int>(s.keycode);
    XkbSymMapPtr map = &xkb->map->key_sym_map[kc];
    if (s.keysym == NoSymbol) {
        KeySym* syms = XkbResizeKeySyms(xkb, kc, static_cast<int>(s.original.syms.size()));
        std::copy(s.original.syms.begin(), s.original.syms.end(), syms);
        std::copy(std::begin(s.original.types), std::end(s.original.types), map->kt_index);
        map->group_info = s.original.groupInfo;
        map->width = s.original.width;
        return;
    }
    KeySym* syms = XkbResizeKeySyms(xkb, kc, 2);
    map->kt_index[0] = XkbAlphabeticIndex;
    map->group_info = XkbSetGroupInfo(1, XkbWrapIntoRange, 0);
    map->width = 2;
    syms[0] = syms[1] = s.keysym;
}

void Typist::restore() {
    if (slots_.empty()) return;
    std::this_thread::sleep_until(last_ + settle);
    for (Slot& s : slots_) s.keysym = NoSymbol;
    (void)write();
    slots_.clear();
    written_.clear();
}

}  // namespace orvane::x11

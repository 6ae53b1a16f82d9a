#include "platform/x11/injector.h"

#include "platform/desktop.h"
#include "platform/posix/thread_priority.h"
#include "platform/x11/xlib.h"

#include <cstdio>

namespace orvane::x11 {

namespace {

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

// Folds the neutral, left and right codes of a modifier into one bit: 0x11, 0xA2 and 0xA3 all give
// Ctrl. Other codes give 0, so the caller can OR the result in untested.
uint32_t modifierOfVk(uint16_t vk) {
    namespace modifier = platform::modifier;
    switch (vk) {
    case 0x11: case 0xA2: case 0xA3: return modifier::Ctrl;
    case 0x10: case 0xA0: case 0xA1: return modifier::Shift;
    case 0x12: case 0xA4: case 0xA5: return modifier::Alt;
    case 0x5B: case 0x5C: return modifier::Win;
    default: return 0;
    }
}

}  // namespace

Result<std::unique_ptr<Injector>> Injector::open(const std::string& displayName, OwnInput& own) {
    UniqueDisplay d(XOpenDisplay(displayName.c_str()));
    if (!d) return Error("cannot open display " + displayName);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d.get(), &event, &error, &major, &minor))
        return Error("the X server has no XTEST extension");
    return std::unique_ptr<Injector>(new Injector(std::move(d), own));
}

Injector::Injector(UniqueDisplay d, OwnInput& own) : d_(std::move(d)), keys_(d_.get()), own_(own) {}

Injector::~Injector() {
    std::lock_guard lock(m_);
    typist_.restore();
    for (auto [vk, keycode] : held_) {
        own_.sent(OwnInput::Kind::Key, keycode, false);
        XTestFakeKeyEvent(d_.get(), keycode, False, CurrentTime);
    }
    while (!bound_.empty()) unbindSpare(bound_.begin()->first);
    XSync(d_.get(), False);
}

Status Injector::sync(int ok) {
    XSync(d_.get(), False);
    if (!ok) return Error("the X server refused the XTEST request");
    return std::nullopt;
}

Status Injector::setCursor(int32_t x, int32_t y) {
    std::lock_guard lock(m_);
    own_.sent(OwnInput::Kind::Motion);
    return sync(XTestFakeMotionEvent(d_.get(), -1, x, y, CurrentTime));
}

// This connection reads no events otherwise: mapping changes are picked up
// before each key.
void Injector::takeMappingChanges() {
    while (XPending(d_.get())) {
        XEvent e;
        XNextEvent(d_.get(), &e);
        keys_.onEvent(e);
    }
}

// XQueryKeymap answers for the server's keyboard as a whole: every device,
// the user's and XTEST's alike. A run asks before its first input, when none
// of the keys down are its own.
uint32_t Injector::heldModifiers() {
    std::lock_guard lock(m_);
    takeMappingChanges();
    char down[32] = {};
    XQueryKeymap(d_.get(), down);
    uint32_t held = 0;
    // The map has one bit per keycode: keycode 37 is bit 5 of byte 4. X keycodes start at 8.
    for (unsigned keycode = 8; keycode < 256; ++keycode)
        if ((down[keycode / 8] >> (keycode % 8)) & 1) held |= modifierOfVk(keys_.vkForKeycode(keycode));
    return held;
}

Status Injector::sendKey(uint16_t vk, bool up) {
    std::lock_guard lock(m_);
    takeMappingChanges();
    if (up) {
        auto it = held_.find(vk);
        unsigned keycode = 0;
        if (it != held_.end()) {
            keycode = it->second;
            held_.erase(it);
        } else if (auto ks = keysymForVk(vk)) {
            keycode = keys_.keycodeFor(*ks);
        }
        // Releasing a key that nothing pressed and the keyboard lacks: nothing to do.
        if (!keycode) return std::nullopt;
        own_.sent(OwnInput::Kind::Key, keycode, false);
        Status st = sync(XTestFakeKeyEvent(d_.get(), keycode, False, CurrentTime));
        if (bound_.count(keycode)) unbindSpare(keycode);
        return st;
    }
    auto keycode = keycodeForPress(vk);
    if (!keycode) return keycode.error();
    held_[vk] = *keycode;
    own_.sent(OwnInput::Kind::Key, *keycode, true);
    return sync(XTestFakeKeyEvent(d_.get(), *keycode, True, CurrentTime));
}

Result<unsigned> Injector::keycodeForPress(uint16_t vk) {
    if (auto it = held_.find(vk); it != held_.end()) return it->second;  // a repeat
    auto keysym = keysymForVk(vk);
    if (!keysym) return Error("no X key for virtual-key code " + hex(vk));
    if (unsigned keycode = keys_.keycodeFor(*keysym)) return keycode;
    return bindSpare(*keysym);
}

// Keys the keyboard does not have (F13-F24 on most) are put on an unused
// keycode for as long as they are held.
Result<unsigned> Injector::bindSpare(KeySymValue keysym) {
    const unsigned keycode = keys_.spareKeycode();
    if (!keycode) return Error("no free keycode for the X keysym " + hex(keysym));
    KeySym sym = keysym;
    XChangeKeyboardMapping(d_.get(), static_cast<int>(keycode), 1, &sym, 1);
    XSync(d_.get(), False);
    // Reading the mapping back marks this keycode as taken, so a second missing key pressed
    // meanwhile gets another one.
    keys_.reload();
    bound_[keycode] = keysym;
    return keycode;
}

// Takes the keycode by value because the destructor passes a key of bound_, which is erased here.
void Injector::unbindSpare(unsigned keycode) {
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(d_.get(), static_cast<int>(keycode), 1, &none, 1);
    XSync(d_.get(), False);
    keys_.reload();
    bound_.erase(keycode);
}

Status Injector::typeChar(char32_t c, std::u32string_view next) {
    std::lock_guard lock(m_);
    takeMappingChanges();
    return typist_.type(c, next);
}

void Injector::endTyping() {
    std::lock_guard lock(m_);
    typist_.restore();
}

Status Injector::sendMouse(uint32_t flags, uint32_t data) {
    std::lock_guard lock(m_);
    auto action = buttonForFlags(flags);
    if (!action) return Error("unsupported mouse input flags " + hex(flags));
    Display* d = d_.get();
    if (!action->wheel) {
        own_.sent(OwnInput::Kind::Button, action->button, action->press);
        return sync(XTestFakeButtonEvent(d, action->button, action->press, CurrentTime));
    }
    const auto clicks = wheel_.take(static_cast<int32_t>(data));
    int ok = 1;
    for (int i = 0; i < clicks.count && ok; ++i) {
        own_.sent(OwnInput::Kind::Button, clicks.button, true);
        own_.sent(OwnInput::Kind::Button, clicks.button, false);
        ok = XTestFakeButtonEvent(d, clicks.button, True, CurrentTime) &&
             XTestFakeButtonEvent(d, clicks.button, False, CurrentTime);
    }
    return sync(ok);
}

// X has no double-click time of its own; toolkits keep one (GTK's and
// Qt's default is 400 ms), and 400 ms is what a desktop without settings
// gives its programs.
std::chrono::milliseconds Injector::doubleClickTime() { return std::chrono::milliseconds(400); }

std::unique_ptr<platform::StopSignal> Injector::makeStopSignal() { return platform::makePortableStopSignal(); }

void Injector::raisePlaybackPriority() { posix::raiseThreadPriority(); }

}  // namespace orvane::x11

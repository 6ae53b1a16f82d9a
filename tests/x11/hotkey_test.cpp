// Global keys (F8 here, and keys with modifiers): grabbed for every lock-key
// state, reported to the loop as WM_HOTKEY with their ids, swallowed while
// registered, refused with X's reason when another program holds them, and
// never left half-grabbed.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include "platform/x11/xerror.h"

namespace orvane::x11::test {
namespace {

class Hotkey : public DesktopTest {
protected:
    size_t hotkeys() {
        size_t n = 0;
        for (auto [msg, wParam] : ui->messages()) n += msg == platform::wm::Hotkey;
        return n;
    }
    Status registerF8() {
        Status result;
        ui->call([&] { result = desktop->hotkeys.registerHotkey(platform::hotkeyStop, 0, 0x77); });
        return result;
    }
    unsigned lockState() {
        unsigned int state = 0;
        XkbGetIndicatorState(inspect.display(), XkbUseCoreKbd, &state);
        return state & 0x3;  // Caps Lock, Num Lock
    }
    void setLocks(unsigned wanted) {
        if ((lockState() ^ wanted) & 0x1) real.tap(XK_Caps_Lock);
        if ((lockState() ^ wanted) & 0x2) real.tap(XK_Num_Lock);
        ASSERT_TRUE(eventually([&] { return lockState() == wanted; }));
    }

    RealInput real;
    Inspector inspect;
};

TEST_F(Hotkey, F8ReachesTheLoopWhateverTheLockKeys) {
    ASSERT_FALSE(registerF8());
    size_t expected = 0;
    for (unsigned locks : {0u, 1u, 2u, 3u}) {
        setLocks(locks);
        real.tap(XK_F8);
        ++expected;
        EXPECT_TRUE(eventually([&] { return hotkeys() == expected; })) << "locks " << locks;
    }
    setLocks(0);
    for (auto [msg, wParam] : ui->messages()) {
        if (msg == platform::wm::Hotkey) {
            EXPECT_EQ(wParam, 1u);
        }
    }
}

TEST_F(Hotkey, F8IsSwallowedOnlyWhileRegistered) {
    Probe probe(100, 100, 300, 200);
    auto isKey = [&](KeySym ks) {
        return [&probe, ks](const XEvent& e) { return e.type == KeyPress && probe.keysymOf(e) == ks; };
    };
    ASSERT_FALSE(registerF8());
    real.tap(XK_F8);
    real.tap(XK_a);
    auto first = probe.waitFor([](const XEvent& e) { return e.type == KeyPress; });
    ASSERT_TRUE(first);
    EXPECT_EQ(probe.keysymOf(*first), XK_a) << "F8 reached another program while registered";

    ui->call([this] { desktop->hotkeys.unregisterHotkey(platform::hotkeyStop); });
    real.tap(XK_F8);
    EXPECT_TRUE(probe.waitFor(isKey(XK_F8)));
}

// Ctrl+F6 and F6 share a keycode: each press reaches the loop with its own
// id, whatever the lock keys; Shift+F6 is no one's and reaches the window.
TEST_F(Hotkey, KeysWithModifiersFireByTheirOwnIds) {
    Probe probe(100, 100, 300, 200);
    Status plain, ctrl;
    ui->call([&] {
        plain = desktop->hotkeys.registerHotkey(4, 0, 0x75);
        ctrl = desktop->hotkeys.registerHotkey(5, platform::hotkeymod::Control, 0x75);
    });
    ASSERT_FALSE(plain);
    ASSERT_FALSE(ctrl);
    auto ids = [&] {
        std::vector<uint64_t> out;
        for (auto [msg, wParam] : ui->messages())
            if (msg == platform::wm::Hotkey) out.push_back(wParam);
        return out;
    };
    std::vector<uint64_t> expected;
    for (unsigned locks : {0u, 2u}) {
        setLocks(locks);
        real.key(XK_Control_L, true);
        real.tap(XK_F6);
        real.key(XK_Control_L, false);
        real.tap(XK_F6);
        expected.insert(expected.end(), {5, 4});
        EXPECT_TRUE(eventually([&] { return ids() == expected; })) << "locks " << locks;
    }
    setLocks(0);
    real.key(XK_Shift_L, true);
    real.tap(XK_F6);
    real.key(XK_Shift_L, false);
    EXPECT_TRUE(probe.waitFor([&probe](const XEvent& e) {
        return e.type == KeyPress && probe.keysymOf(e) == XK_F6;
    })) << "Shift+F6 was taken";
    EXPECT_EQ(ids(), expected);
    ui->call([this] {
        desktop->hotkeys.unregisterHotkey(4);
        desktop->hotkeys.unregisterHotkey(5);
    });
}

// Another program holds F8 with NumLock only: the grabs of the other lock
// states succeed first and must be undone.
TEST_F(Hotkey, BadAccessWhenAnotherProgramHoldsF8) {
    Display* other = inspect.display();
    const int f8 = XKeysymToKeycode(other, XK_F8);
    XGrabKey(other, f8, Mod2Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    auto err = registerF8();
    ASSERT_TRUE(err);
    EXPECT_NE(err->message().find("BadAccess"), std::string::npos) << err->message();

    XUngrabKey(other, f8, Mod2Mask, DefaultRootWindow(other));
    {
        ErrorTrap trap(other);
        for (unsigned mods : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
            XGrabKey(other, f8, mods, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
        EXPECT_FALSE(trap.check()) << "a grab of the failed registration was left behind";
        XUngrabKey(other, f8, AnyModifier, DefaultRootWindow(other));
    }
    EXPECT_FALSE(registerF8()) << "F8 is free again";
}

// Enter and Esc while the overlay is open: hotkeys with their own ids, taken
// from every other window, given back on release; both or neither.
TEST_F(Hotkey, OverlayKeysReachTheLoopWithTheirIds) {
    Probe probe(100, 100, 300, 200);
    Status result;
    ui->call([&] { result = desktop->hotkeys.registerOverlayKeys(); });
    ASSERT_FALSE(result);
    real.tap(XK_Return);
    real.tap(XK_Escape);
    real.tap(XK_a);
    auto first = probe.waitFor([](const XEvent& e) { return e.type == KeyPress; });
    ASSERT_TRUE(first);
    EXPECT_EQ(probe.keysymOf(*first), XK_a) << "Enter or Esc reached another program";
    std::vector<uint64_t> ids;
    ASSERT_TRUE(eventually([&] {
        ids.clear();
        for (auto [msg, wParam] : ui->messages())
            if (msg == platform::wm::Hotkey) ids.push_back(wParam);
        return ids.size() >= 2;
    }));
    EXPECT_EQ(ids, (std::vector<uint64_t>{platform::hotkeyEnter, platform::hotkeyEscape}));

    ui->call([this] { desktop->hotkeys.unregisterOverlayKeys(); });
    real.tap(XK_Escape);
    EXPECT_TRUE(probe.waitFor([&probe](const XEvent& e) {
        return e.type == KeyPress && probe.keysymOf(e) == XK_Escape;
    }));
}

TEST_F(Hotkey, OverlayKeysAreBothOrNeither) {
    Display* other = inspect.display();
    const int esc = XKeysymToKeycode(other, XK_Escape);
    XGrabKey(other, esc, 0, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    Status result;
    ui->call([&] { result = desktop->hotkeys.registerOverlayKeys(); });
    ASSERT_TRUE(result);
    EXPECT_NE(result->message().find("another program has grabbed Escape"), std::string::npos)
        << result->message();
    XUngrabKey(other, esc, 0, DefaultRootWindow(other));
    // Enter was given back: another client may grab it.
    const int enter = XKeysymToKeycode(other, XK_Return);
    {
        ErrorTrap trap(other);
        XGrabKey(other, enter, 0, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
        EXPECT_FALSE(trap.check()) << "Enter stayed grabbed after the failed registration";
        XUngrabKey(other, enter, 0, DefaultRootWindow(other));
    }
}

}  // namespace
}  // namespace orvane::x11::test

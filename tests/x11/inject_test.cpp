// Injection: what playback sends reaches the pointer and other programs, and
// comes back through capture flagged as injected, unlike another client's
// XTest input.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include "platform/x11/xerror.h"

#include <map>

namespace orvane::x11::test {
namespace {

// Searches the server's whole keyboard map, all columns of each keycode from min to max, so a
// keysym reachable only with a modifier counts too. The map is fetched from the server on each
// call, which lets a test see a mapping that lasts only while a key is held.
bool keysymMapped(Display* d, KeySym keysym) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
    bool found = false;
    for (int i = 0; i < (max - min + 1) * per && !found; ++i) found = syms[i] == keysym;
    XFree(syms);
    return found;
}

// Gives the keysym in the first column of the keycode, the one typed without modifiers, which is
// why the letter case expects XK_a for 'A'. A missing or empty list gives NoSymbol.
KeySym serverKeysym(Display* d, unsigned keycode) {
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(keycode), 1, &per);
    const KeySym first = syms && per > 0 ? syms[0] : NoSymbol;
    if (syms) XFree(syms);
    return first;
}

// Finds a keycode with no keysym in any column, from the highest down, or returns 0 if there is
// none. X keycodes start at 8, so 0 can't be mistaken for a real one.
int emptyKeycode(Display* d) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
    int found = 0;
    for (int kc = max; kc >= min && !found; --kc) {
        bool empty = true;
        // The list holds `per` entries for each keycode, starting at min: with min 8 and per 7,
        // keycode 10 owns entries 14 to 20.
        for (int i = 0; i < per; ++i) empty = empty && syms[(kc - min) * per + i] == NoSymbol;
        if (empty) found = kc;
    }
    XFree(syms);
    return found;
}

class Inject : public DesktopTest {
protected:
    Inspector inspect;
};

struct PointCase {
    int x, y;
    int wantX, wantY;
};

TEST_F(Inject, CursorGoesToThePoint) {
    // In the last case only x is off the screen: -50 is expected to stop at 0 while y stays 20.
    const PointCase cases[] = {{0, 0, 0, 0}, {640, 400, 640, 400}, {1279, 799, 1279, 799}, {-50, 20, 0, 20}};
    for (const auto& c : cases) {
        // A Status converts to true when it holds an error, so ASSERT_FALSE here and below means
        // that the call succeeded.
        ASSERT_FALSE(desktop->injector.setCursor(c.x, c.y));
        EXPECT_EQ(inspect.pointer(), std::make_pair(c.wantX, c.wantY)) << c.x << "," << c.y;
    }
}

// The UI thread's own question, answered by the server: a pointer moved by
// another client (the user's mouse) is where the agent sees it.
TEST_F(Inject, PointerPositionIsTheServers) {
    inspect.movePointer(321, 123);
    // Confirms the move on the server first, so that a failure further down points to
    // pointerPosition and not to the move.
    ASSERT_EQ(inspect.pointer(), std::make_pair(321, 123));
    std::optional<platform::ScreenPoint> at;
    // The lambda fills a local by reference, so the checks after it rely on call returning only
    // once the lambda has run.
    ui->call([&] { at = desktop->windows.pointerPosition(); });
    ASSERT_TRUE(at);
    EXPECT_EQ(std::make_pair(at->x, at->y), std::make_pair(321, 123));
}

struct KeyCase {
    const char* name;
    uint16_t vk;
    KeySym keysym;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class InjectKeys : public Inject, public ::testing::WithParamInterface<KeyCase> {};

// The keysym is read from the server while the key is down: keys the
// keyboard lacks are mapped only for as long as they are held.
TEST_P(InjectKeys, KeyReachesTheFocusedProgram) {
    // The probe has to be up before the key is sent, as it is the window that receives the press.
    Probe probe(100, 100, 300, 200);
    const auto& c = GetParam();
    ASSERT_FALSE(desktop->injector.sendKey(c.vk, false));
    auto press = probe.waitFor([](const XEvent& e) { return e.type == KeyPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(serverKeysym(inspect.display(), press->xkey.keycode), c.keysym);
    ASSERT_FALSE(desktop->injector.sendKey(c.vk, true));
    auto release = probe.waitFor([](const XEvent& e) { return e.type == KeyRelease; });
    ASSERT_TRUE(release);
    // A release on another keycode would leave the pressed one down on the server, for every
    // program and every later test.
    EXPECT_EQ(release->xkey.keycode, press->xkey.keycode);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, InjectKeys,
    ::testing::Values(KeyCase{"letter", 'A', XK_a}, KeyCase{"digit", '7', XK_7},
                      KeyCase{"enter", 0x0D, XK_Return}, KeyCase{"left_shift", 0xA0, XK_Shift_L},
                      KeyCase{"right_control", 0xA3, XK_Control_R}, KeyCase{"oem_minus", 0xBD, XK_minus},
                      KeyCase{"f8", 0x77, XK_F8}, KeyCase{"f13_on_a_spare_keycode", 0x7C, XK_F13},
                      KeyCase{"f24_on_a_spare_keycode", 0x87, XK_F24}),
    [](const auto& info) { return std::string(info.param.name); });

// The server's key map as a whole: what any program holds counts, either
// key of a pair stands for its modifier.
TEST_F(Inject, HeldModifiersAreNamedByKind) {
    namespace modifier = platform::modifier;
    // Codes to hold together and the expected mask. The last row mixes right Shift, left Super and
    // left Control, and the mask names only the kinds, not the sides or the order.
    const std::pair<std::vector<uint16_t>, uint32_t> cases[] = {
        {{}, 0},
        {{0xA3}, modifier::Ctrl},
        {{0xA0, 0xA4}, modifier::Shift | modifier::Alt},
        {{0xA1, 0x5B, 0xA2}, modifier::Shift | modifier::Win | modifier::Ctrl},
    };
    for (const auto& [keys, held] : cases) {
        for (uint16_t vk : keys) ASSERT_FALSE(desktop->injector.sendKey(vk, false));
        EXPECT_EQ(desktop->injector.heldModifiers(), held) << keys.size();
        for (uint16_t vk : keys) ASSERT_FALSE(desktop->injector.sendKey(vk, true));
        // Each case must end with nothing held, or its modifiers would count in the next one.
        EXPECT_EQ(desktop->injector.heldModifiers(), 0u);
    }
}

// Looks for F13 in the map before, during and after the hold. Nothing is polled, so the test also
// demands that each mapping change has reached the server by the time sendKey returns.
TEST_F(Inject, SpareKeycodeIsFreedAfterTheRelease) {
    ASSERT_FALSE(keysymMapped(inspect.display(), XK_F13)) << "this keyboard has F13: nothing to test";
    ASSERT_FALSE(desktop->injector.sendKey(0x7C, false));
    EXPECT_TRUE(keysymMapped(inspect.display(), XK_F13));
    ASSERT_FALSE(desktop->injector.sendKey(0x7C, true));
    EXPECT_FALSE(keysymMapped(inspect.display(), XK_F13));
}

TEST_F(Inject, UnknownVkIsAnError) {
    auto err = desktop->injector.sendKey(0xFF, false);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "no X key for virtual-key code 0xFF");
}

// Another program puts F20 on a keycode of its own: the next key uses it.
TEST_F(Inject, FollowsKeyboardMappingChanges) {
    Display* other = inspect.display();
    const int keycode = emptyKeycode(other);
    ASSERT_NE(keycode, 0);
    KeySym f20 = XK_F20, none = NoSymbol;
    // Writes one keysym for one keycode; the same call with NoSymbol empties it again below.
    XChangeKeyboardMapping(other, keycode, 1, &f20, 1);
    XSync(other, False);
    Probe probe(100, 100, 300, 200);
    ASSERT_FALSE(desktop->injector.sendKey(0x83, false));  // VK_F20
    ASSERT_FALSE(desktop->injector.sendKey(0x83, true));
    auto press = probe.waitFor([](const XEvent& e) { return e.type == KeyPress; });
    // Undone before the press is checked, because a failing ASSERT leaves the test at once and
    // would keep F20 mapped on the server.
    XChangeKeyboardMapping(other, keycode, 1, &none, 1);
    XSync(other, False);
    ASSERT_TRUE(press);
    // The other program's keycode proves that the injector noticed the new mapping and did not put
    // F20 on a spare keycode of its own.
    EXPECT_EQ(press->xkey.keycode, unsigned(keycode));
}

struct ButtonCase {
    const char* name;
    uint32_t down, up;
    unsigned button;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class InjectButtons : public Inject, public ::testing::WithParamInterface<ButtonCase> {};

// Event coordinates are relative to the probe's window: the cursor at (250, 170) in a window
// placed at (200, 150) gives (50, 20).
TEST_P(InjectButtons, ButtonsActWhereTheCursorIs) {
    Probe probe(200, 150, 400, 300);
    ASSERT_FALSE(desktop->injector.setCursor(250, 170));
    ASSERT_FALSE(desktop->injector.sendMouse(GetParam().down, 0));
    ASSERT_FALSE(desktop->injector.sendMouse(GetParam().up, 0));
    for (int type : {ButtonPress, ButtonRelease}) {
        auto e = probe.waitFor([type](const XEvent& ev) { return ev.type == type; });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->xbutton.button, GetParam().button);
        EXPECT_EQ(e->xbutton.x, 50);
        EXPECT_EQ(e->xbutton.y, 20);
    }
}

// X numbers the middle button 2 and the right one 3. The names become part of the test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Buttons, InjectButtons,
                         ::testing::Values(ButtonCase{"left", 0x2, 0x4, 1}, ButtonCase{"right", 0x8, 0x10, 3},
                                           ButtonCase{"middle", 0x20, 0x40, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Inject, WheelIsOneClickPerNotch) {
    Probe probe(200, 150, 400, 300);
    ASSERT_FALSE(desktop->injector.setCursor(300, 200));
    // The wheel amount travels in an unsigned field, so a negative one is passed as its two's
    // complement. At 120 a notch, -240 is two clicks of button 5 (down), and the 120 after it one
    // click of button 4 (up).
    ASSERT_FALSE(desktop->injector.sendMouse(0x800, static_cast<uint32_t>(-240)));
    ASSERT_FALSE(desktop->injector.sendMouse(0x800, 120));
    std::vector<unsigned> presses;
    // The predicate collects the presses as a side effect and ends the wait at the third; if fewer
    // come, the comparison below shows which ones did.
    probe.waitFor([&](const XEvent& e) {
        if (e.type == ButtonPress) presses.push_back(e.xbutton.button);
        return presses.size() == 3;
    });
    EXPECT_EQ(presses, (std::vector<unsigned>{5, 5, 4}));
}

TEST_F(Inject, UnsupportedMouseFlagsAreAnError) {
    auto err = desktop->injector.sendMouse(0x1000, 120);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "unsupported mouse input flags 0x1000");
}

TEST_F(Inject, InjectedInputComesBackFlagged) {
    // Capture has to be installed before anything is sent, or the first events would be missing
    // from the records.
    installHooks();
    ASSERT_FALSE(desktop->injector.setCursor(77, 88));
    ASSERT_FALSE(desktop->injector.sendMouse(0x2, 0));
    ASSERT_FALSE(desktop->injector.sendMouse(0x4, 0));
    ASSERT_FALSE(desktop->injector.sendKey('Q', false));
    ASSERT_FALSE(desktop->injector.sendKey('Q', true));
    // The release of Q is sent last, so waiting for it lets the earlier input be recorded before
    // the loop looks at it.
    auto up = input.waitFor([](const InputRecord& r) { return !r.mouse && r.message == 0x101 && r.vk == 'Q'; });
    ASSERT_TRUE(up);
    for (const auto& r : input.records()) {
        // Mouse and keyboard records mark injection with different bits, 0x01 and 0x10. The
        // comparison is exact, so any further flag fails too.
        EXPECT_EQ(r.flags, r.mouse ? 0x01u : 0x10u) << "message " << r.message;
        if (r.mouse) {
            EXPECT_EQ(std::make_pair(r.x, r.y), std::make_pair(77, 88));
        }
    }
}

// The agent's R goes down, xdotool taps R (both come from the same XTEST
// device), the agent's R goes up: only the agent's own press and release
// come back flagged, whatever the order they arrive in.
TEST_F(Inject, AnotherClientsXTestKeyAmongTheAgentsOwnIsTheUsers) {
    installHooks();
    ASSERT_FALSE(desktop->injector.sendKey('R', false));
    ASSERT_EQ(runProgram({"xdotool", "key", "r"}), 0);
    ASSERT_FALSE(desktop->injector.sendKey('R', true));
    // One release is the agent's and one is xdotool's; the records are complete enough to count
    // only when both are in.
    ASSERT_TRUE(eventually([&] {
        int ups = 0;
        for (const auto& r : input.records()) ups += !r.mouse && r.vk == 'R' && r.message == 0x101;
        return ups == 2;
    }));
    std::map<std::pair<uint32_t, uint32_t>, int> seen;  // (message, flags) -> count
    for (const auto& r : input.records())
        if (!r.mouse && r.vk == 'R') ++seen[{r.message, r.flags}];
    // One press (0x100) and one release (0x101) for each sender, with 0x10 on the agent's and 0 on
    // xdotool's. Were xdotool's press taken for the agent's, {0x100, 0x10} would count 2 and
    // {0x100, 0} would be missing.
    const std::map<std::pair<uint32_t, uint32_t>, int> want = {
        {{0x100, 0x10}, 1}, {{0x100, 0}, 1}, {{0x101, 0x10}, 1}, {{0x101, 0}, 1}};
    EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace orvane::x11::test

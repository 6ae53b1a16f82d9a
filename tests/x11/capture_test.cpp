// Capture: input of the whole desktop arrives as Windows hook records, real
// input and other clients' XTest input (xdotool) alike unflagged: only the
// agent's own injection comes back flagged (inject_test.cpp).
#include "support.h"

namespace orvane::x11::test {
namespace {

namespace wm = platform::wm;
constexpr uint32_t KEYDOWN = wm::KeyDown, KEYUP = wm::KeyUp, SYSKEYDOWN = wm::SysKeyDown, SYSKEYUP = wm::SysKeyUp;
constexpr uint32_t MOVE = wm::MouseMove, WHEEL = wm::MouseWheel;

// Keeps the captured order, so a test can index presses and releases even when pointer motion
// landed between them.
std::vector<InputRecord> keysOnly(const std::vector<InputRecord>& all) {
    std::vector<InputRecord> keys;
    for (const auto& r : all)
        if (!r.mouse) keys.push_back(r);
    return keys;
}

// Shared fixture: a test sends input, calls marker(), then inspects what before('Z') returns. The
// marker turns "nothing more arrived" into something checkable without a fixed sleep.
class Capture : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the desktop is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(real.ok()) << "the Xvfb keyboard and mouse devices are missing";
        installHooks();
    }
    // Sends a key through xdotool and waits until its release was captured:
    // everything sent before it has been captured too.
    void marker() {
        ASSERT_EQ(runProgram({"xdotool", "key", "z"}), 0);
        // Waits for the release, not the press: a Z release arriving after input.clear() would
        // otherwise be taken for the next marker and cut before() short.
        ASSERT_TRUE(input.waitFor([](const InputRecord& r) { return !r.mouse && r.vk == 'Z' && r.message == KEYUP; }));
    }
    // Copies the records up to the first key record with markerVk, or all of them if there is
    // none. A test must therefore not send the marker key as part of its own input.
    std::vector<InputRecord> before(uint32_t markerVk) {
        std::vector<InputRecord> out;
        for (const auto& r : input.records()) {
            if (!r.mouse && r.vk == markerVk) break;
            out.push_back(r);
        }
        return out;
    }

    RealInput real;
    Inspector inspect;
};

struct KeyCase {
    const char* name;
    bool xdotool;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class CaptureKeys : public Capture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CaptureKeys, KeyPressAndReleaseBecomeHookRecords) {
    // ASSERT_EQ brings its own else, so the else below pairs with this if despite the missing
    // braces.
    if (GetParam().xdotool) ASSERT_EQ(runProgram({"xdotool", "key", "a"}), 0);
    else real.tap(XK_a);
    marker();
    const uint32_t flags = 0;
    const auto keys = keysOnly(before('Z'));
    // Exactly one press and one release. It is an ASSERT because the lines below index the vector.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].message, KEYDOWN);
    // Virtual-key codes of letters are the uppercase ASCII values, so the unshifted keysym XK_a is
    // still reported as 'A'.
    EXPECT_EQ(keys[0].vk, uint32_t('A'));
    EXPECT_EQ(keys[0].flags, flags);
    EXPECT_EQ(keys[1].message, KEYUP);
    EXPECT_EQ(keys[1].vk, uint32_t('A'));
    EXPECT_EQ(keys[1].flags, flags);
}

INSTANTIATE_TEST_SUITE_P(Sources, CaptureKeys,
                         ::testing::Values(KeyCase{"real", false}, KeyCase{"xdotool", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ButtonCase {
    const char* name;
    int button;
    uint32_t down, up;
    bool xdotool;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class CaptureButtons : public Capture, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(CaptureButtons, ButtonsCarryThePointerPosition) {
    const auto& c = GetParam();
    if (c.xdotool) {
        ASSERT_EQ(runProgram({"xdotool", "mousemove", "310", "220", "click", std::to_string(c.button)}), 0);
    } else {
        real.moveTo(310, 220);
        real.button(c.button, true);
        real.button(c.button, false);
    }
    marker();
    // Getting to 310,220 produces motion records too; only the button records are compared.
    std::vector<InputRecord> buttons;
    for (const auto& r : before('Z'))
        if (r.mouse && r.message != MOVE) buttons.push_back(r);
    ASSERT_EQ(buttons.size(), 2u);
    const uint32_t flags = 0;
    EXPECT_EQ(buttons[0].message, c.down);
    EXPECT_EQ(buttons[1].message, c.up);
    for (const auto& b : buttons) {
        EXPECT_EQ(b.x, 310);
        EXPECT_EQ(b.y, 220);
        EXPECT_EQ(b.flags, flags);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureButtons,
    ::testing::Values(ButtonCase{"real_left", 1, wm::LButtonDown, wm::LButtonUp, false},
                      ButtonCase{"real_middle", 2, wm::MButtonDown, wm::MButtonUp, false},
                      ButtonCase{"real_right", 3, wm::RButtonDown, wm::RButtonUp, false},
                      ButtonCase{"xdotool_left", 1, wm::LButtonDown, wm::LButtonUp, true},
                      ButtonCase{"xdotool_right", 3, wm::RButtonDown, wm::RButtonUp, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Xvfb's own mouse has three buttons, so the wheel is only reachable through
// XTest: another client's, so the records are the user's.
TEST_F(Capture, WheelNotchesAreOneRecordEach) {
    // X has no wheel event of this kind: a notch is a click of button 4 (up) or button 5 (down).
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "400", "300", "click", "4", "click", "5", "click", "5"}), 0);
    marker();
    std::vector<int16_t> deltas;
    for (const auto& r : before('Z')) {
        if (r.message != WHEEL) continue;
        // The signed wheel delta sits in the high word: 0xFF88 there becomes -120 once cast to
        // int16_t.
        deltas.push_back(static_cast<int16_t>(r.data >> 16));
        EXPECT_EQ(r.x, 400);
        EXPECT_EQ(r.y, 300);
        EXPECT_EQ(r.flags, 0u);
    }
    // Clicks 4, 5, 5 give 120, -120, -120. A record for the button release as well would make six
    // entries.
    EXPECT_EQ(deltas, (std::vector<int16_t>{120, -120, -120}));
}

TEST_F(Capture, AltCombinationsAreSystemKeys) {
    real.key(XK_Alt_L, true);
    real.tap(XK_x);
    // Alt must be up before marker(), which waits for a plain KEYUP of Z; under Alt that release
    // would be a SYSKEYUP.
    real.key(XK_Alt_L, false);
    marker();
    const auto keys = keysOnly(before('Z'));
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].message, SYSKEYDOWN);
    // The side-specific code of the left Alt key (VK_LMENU), not the generic VK_MENU.
    EXPECT_EQ(keys[0].vk, 0xA4u);
    EXPECT_EQ(keys[1].message, SYSKEYDOWN);
    EXPECT_EQ(keys[1].vk, uint32_t('X'));
    EXPECT_EQ(keys[2].message, SYSKEYUP);
    EXPECT_EQ(keys[2].vk, uint32_t('X'));
    // X is released while Alt is still held and stays a system key; the closing Alt release is
    // expected as an ordinary KEYUP.
    EXPECT_EQ(keys[3].message, KEYUP);
    EXPECT_EQ(keys[3].vk, 0xA4u);
}

TEST_F(Capture, MotionReportsWhereThePointerIs) {
    real.moveTo(123, 456);
    // Matches on the exact position, so other motion records don't matter. Each step uses a
    // different target and cannot be satisfied by an earlier one.
    auto realMove = input.waitFor([](const InputRecord& r) { return r.message == MOVE && r.x == 123 && r.y == 456; });
    ASSERT_TRUE(realMove);
    EXPECT_EQ(realMove->flags, 0u);
    inspect.movePointer(222, 111);  // another client's XTest: the user's too
    auto xtestMove = input.waitFor([](const InputRecord& r) { return r.message == MOVE && r.x == 222 && r.y == 111; });
    ASSERT_TRUE(xtestMove);
    EXPECT_EQ(xtestMove->flags, 0u);
    // A false result means success here.
    ASSERT_FALSE(desktop->injector.setCursor(333, 222));
    auto ownMove = input.waitFor([](const InputRecord& r) { return r.message == MOVE && r.x == 333 && r.y == 222; });
    ASSERT_TRUE(ownMove);
    // The injected bit of a mouse hook record (LLMHF_INJECTED), which the two moves above must not
    // carry.
    EXPECT_EQ(ownMove->flags, 0x01u);
}

TEST_F(Capture, F8IsReportedAsVkF8) {
    real.tap(XK_F8);
    marker();
    const auto keys = keysOnly(before('Z'));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].vk, 0x77u);
    EXPECT_EQ(keys[1].vk, 0x77u);
}

struct KeypadCase {
    const char* name;
    bool numLock;
    uint32_t vk;
};
void PrintTo(const KeypadCase& c, std::ostream* os) { *os << c.name; }

class CaptureKeypad : public Capture, public ::testing::WithParamInterface<KeypadCase> {
protected:
    bool numLockOn() {
        unsigned int state = 0;
        XkbGetIndicatorState(inspect.display(), XkbUseCoreKbd, &state);
        return state & 0x2;  // the second indicator is Num Lock
    }
};

// As on Windows, keypad 7 reads as VK_NUMPAD7 with NumLock and as VK_HOME without.
TEST_P(CaptureKeypad, KeypadFollowsNumLock) {
    // A tap toggles the lock, so it is sent only when the state differs from the one the case
    // wants.
    if (numLockOn() != GetParam().numLock) real.tap(XK_Num_Lock);
    ASSERT_TRUE(eventually([&] { return numLockOn() == GetParam().numLock; }));
    // Flushes the Num Lock tap's own records before the clear; left in, they would break the count
    // of two. Clearing also removes this first Z, so before('Z') stops at the second marker.
    marker();
    input.clear();
    real.tap(XK_KP_7);
    marker();
    const auto keys = keysOnly(before('Z'));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].vk, GetParam().vk);
    EXPECT_EQ(keys[1].vk, GetParam().vk);
    // Leaves Num Lock off for whatever uses the same X server next.
    if (numLockOn()) real.tap(XK_Num_Lock);
}

INSTANTIATE_TEST_SUITE_P(Lock, CaptureKeypad,
                         ::testing::Values(KeypadCase{"on", true, 0x67}, KeypadCase{"off", false, 0x24}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Capture, NothingArrivesWhileTheHooksAreOut) {
    // Both hooks have to be out before the input below is sent.
    ui->call([this] {
        desktop->hooks.removeMouseHook();
        desktop->hooks.removeKeyboardHook();
    });
    real.tap(XK_a);
    real.moveTo(50, 60);
    // Only the keyboard hook returns, because marker() needs it to see Z. If installing fails, the
    // marker's wait fails the test, so the result is dropped here.
    ui->call([this] { (void)desktop->hooks.installKeyboardHook(); });
    marker();
    // Input sent during the gap must not be delivered late: each record ahead of the marker is its
    // own failure.
    for (const auto& r : before('Z')) ADD_FAILURE() << "record " << r.message << " vk " << r.vk;
}

}  // namespace
}  // namespace orvane::x11::test

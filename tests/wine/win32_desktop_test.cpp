// The Windows desktop's calls that need no display, run under Wine by CTest:
// paths, the instance lock, F8, hook installation, the Run value and the
// stop signal's waits. (Windows, input and painting: tests/wine/run.)
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/input_codes.h"
#include "platform/win32/error_text.h"
#include "platform/win32/own_input.h"
#include "platform/win32/win32_desktop.h"

namespace orvane::win32 {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<std::wstring> runValue() {
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"OrvaneAgent", RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t old[1024];
        DWORD n = GetEnvironmentVariableW(name, old, 1024);
        if (n > 0 && n < 1024) old_ = std::wstring(old, n);
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnv() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

TEST(Win32Paths, AppPathLiesInLocalAppData) {
    ScopedEnv local(L"LOCALAPPDATA", L"C:\\Local Data");
    Win32Desktop desktop;
    EXPECT_EQ(desktop.session.appPath().wstring(), L"C:\\Local Data\\Orvane\\OrvaneAgent.exe");
}

TEST(Win32Paths, WithoutLocalAppDataTheRoamingFolderServes) {
    wchar_t roaming[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", roaming, MAX_PATH), 0u);
    ScopedEnv local(L"LOCALAPPDATA", nullptr);
    Win32Desktop desktop;
    EXPECT_EQ(desktop.session.appPath().wstring(), std::wstring(roaming) + L"\\Orvane\\OrvaneAgent.exe");
}

TEST(Win32Instance, OneAgentPerSession) {
    auto first = std::make_unique<Win32Desktop>();
    ASSERT_TRUE(first->session.acquireSingleInstance());
    EXPECT_TRUE(first->session.acquireSingleInstance()) << "asked again by the agent that holds it";
    Win32Desktop second;
    EXPECT_FALSE(second.session.acquireSingleInstance());
    first.reset();  // the lock goes with its owner
    Win32Desktop third;
    EXPECT_TRUE(third.session.acquireSingleInstance());
}

TEST(Win32Hotkey, SecondRegistrationFailsWithTheSystemText) {
    Win32Desktop desktop;
    ASSERT_EQ(desktop.hotkeys.registerHotkey(platform::hotkeyStop, 0, VK_F8), std::nullopt);
    auto err = desktop.hotkeys.registerHotkey(platform::hotkeyStop, 0, VK_F8);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message(), ErrorText(ERROR_HOTKEY_ALREADY_REGISTERED));
    desktop.hotkeys.unregisterHotkey(platform::hotkeyStop);
    EXPECT_EQ(desktop.hotkeys.registerHotkey(platform::hotkeyStop, 0, VK_F8), std::nullopt);
    desktop.hotkeys.unregisterHotkey(platform::hotkeyStop);
}

// A key another program holds is refused under any id; the same key with
// other modifiers is free.
TEST(Win32Hotkey, KeyHeldByAnotherThreadIsRefused) {
    std::promise<void> held, done;
    std::thread other([&] {
        RegisterHotKey(nullptr, 9, MOD_NOREPEAT | MOD_CONTROL, VK_F6);
        held.set_value();
        done.get_future().wait();
        UnregisterHotKey(nullptr, 9);
    });
    held.get_future().wait();
    Win32Desktop desktop;
    auto err = desktop.hotkeys.registerHotkey(4, platform::hotkeymod::Control, VK_F6);
    EXPECT_TRUE(err.has_value());
    EXPECT_EQ(desktop.hotkeys.registerHotkey(5, platform::hotkeymod::Shift, VK_F6), std::nullopt);
    desktop.hotkeys.unregisterHotkey(5);
    done.set_value();
    other.join();
}

// What SendInput holds down shows in the keyboard's asynchronous state: the
// modifiers held are named by kind, either key of a pair for its modifier.
TEST(Win32Modifiers, HeldModifiersAreNamedByKind) {
    namespace modifier = platform::modifier;
    Win32Desktop desktop;
    const std::pair<std::vector<uint16_t>, uint32_t> cases[] = {
        {{}, 0},
        {{VK_RCONTROL}, modifier::Ctrl},
        {{VK_LSHIFT, VK_LMENU}, modifier::Shift | modifier::Alt},
        {{VK_RSHIFT, VK_LWIN, VK_LCONTROL}, modifier::Shift | modifier::Win | modifier::Ctrl},
    };
    for (const auto& [keys, held] : cases) {
        for (uint16_t vk : keys) ASSERT_EQ(desktop.injector.sendKey(vk, false), std::nullopt);
        EXPECT_EQ(desktop.injector.heldModifiers(), held) << keys.size();
        for (uint16_t vk : keys) ASSERT_EQ(desktop.injector.sendKey(vk, true), std::nullopt);
        EXPECT_EQ(desktop.injector.heldModifiers(), 0u);
    }
}

// Enter and Esc for the open overlay: both or neither. Another thread holds
// Esc; Enter must not stay registered behind the failure.
TEST(Win32OverlayKeys, BothOrNeither) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_NOREPEAT, VK_ESCAPE));
    std::optional<Status> fromOther;
    std::thread second([&] {
        Win32Desktop desktop;
        fromOther = desktop.hotkeys.registerOverlayKeys();
    });
    second.join();
    ASSERT_TRUE(fromOther && fromOther->has_value());
    EXPECT_EQ((*fromOther)->message(), ErrorText(ERROR_HOTKEY_ALREADY_REGISTERED));
    EXPECT_TRUE(RegisterHotKey(nullptr, 8, MOD_NOREPEAT, VK_RETURN)) << "Enter was left registered";
    UnregisterHotKey(nullptr, 8);
    UnregisterHotKey(nullptr, 7);

    Win32Desktop desktop;
    ASSERT_EQ(desktop.hotkeys.registerOverlayKeys(), std::nullopt);
    desktop.hotkeys.unregisterOverlayKeys();
    EXPECT_TRUE(RegisterHotKey(nullptr, 8, MOD_NOREPEAT, VK_RETURN)) << "released";
    UnregisterHotKey(nullptr, 8);
}

TEST(Win32Hooks, InstallReportsTheCallsTextAlsoOnSuccess) {
    Win32Desktop desktop;
    const auto mouse = desktop.hooks.installMouseHook();
    const auto keyboard = desktop.hooks.installKeyboardHook();
    ASSERT_TRUE(mouse.installed);
    ASSERT_TRUE(keyboard.installed);
    EXPECT_EQ(mouse.text, ErrorText(ERROR_SUCCESS));
    EXPECT_EQ(keyboard.text, ErrorText(ERROR_SUCCESS));
    desktop.hooks.removeMouseHook();
    desktop.hooks.removeKeyboardHook();
}

// Injected counts as the agent's own only with this process's tag: another
// program's SendInput, with no extra value, a small one or a second
// agent's tag, is the user's. The hook's other flag bits stay as they came.
TEST(Win32OwnInput, InjectedIsTheAgentsOnlyWithItsTag) {
    const ULONG_PTR other = ownInputTagOf(GetCurrentProcessId() + 4);
    struct Case {
        DWORD flags;
        ULONG_PTR extra;
        uint32_t seen;
    };
    const Case keys[] = {
        {0, 0, 0},
        {LLKHF_UP | LLKHF_EXTENDED, ownInputTag, LLKHF_UP | LLKHF_EXTENDED},
        {LLKHF_INJECTED, ownInputTag, LLKHF_INJECTED},
        {LLKHF_INJECTED | LLKHF_UP, 0, LLKHF_UP},
        {LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED, 1, 0},
        {LLKHF_INJECTED | LLKHF_ALTDOWN, other, LLKHF_ALTDOWN},
    };
    for (const Case& c : keys) {
        KBDLLHOOKSTRUCT data{};
        data.flags = c.flags;
        data.dwExtraInfo = c.extra;
        EXPECT_EQ(keyFlagsSeen(data), c.seen) << c.flags << " " << c.extra;
    }
    const Case buttons[] = {
        {0, 0, 0},
        {LLMHF_INJECTED, ownInputTag, LLMHF_INJECTED},
        {LLMHF_INJECTED, 0, 0},
        {LLMHF_INJECTED | LLMHF_LOWER_IL_INJECTED, 1, 0},
        {LLMHF_INJECTED, other, 0},
    };
    for (const Case& c : buttons) {
        MSLLHOOKSTRUCT data{};
        data.flags = c.flags;
        data.dwExtraInfo = c.extra;
        EXPECT_EQ(mouseFlagsSeen(data), c.seen) << c.flags << " " << c.extra;
    }
    EXPECT_NE(ownInputTagOf(1), ownInputTagOf(2));
}

// The keys the hook hands on: vk and whether it said injected.
class KeySink final : public platform::InputSink {
public:
    void onKeyboard(uint32_t message, const platform::KeyboardRecord& rec) noexcept override {
        if (message == WM_KEYDOWN && seen.size() < 16)
            seen.emplace_back(rec.vkCode, (rec.flags & platform::hookflag::KeyInjected) != 0);
    }
    void onMouse(uint32_t, const platform::MouseRecord&) noexcept override {}
    std::vector<std::pair<uint32_t, bool>> seen;
};

// Through the real hook: the injector's keys come back injected, a plain
// SendInput of the same process without the tag (as another program's
// would come) as the user's. Unassigned codes, which no program acts on.
TEST(Win32OwnInput, TheHookTellsTheInjectorsKeysFromOtherSendInput) {
    Win32Desktop desktop;
    KeySink sink;
    desktop.hooks.setInputSink(&sink);
    ASSERT_TRUE(desktop.hooks.installKeyboardHook().installed);
    ASSERT_EQ(desktop.injector.sendKey(0xE9, false), std::nullopt);
    ASSERT_EQ(desktop.injector.sendKey(0xE9, true), std::nullopt);
    INPUT plain[2] = {};
    plain[0].type = plain[1].type = INPUT_KEYBOARD;
    plain[0].ki.wVk = plain[1].ki.wVk = 0xEA;
    plain[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(2, plain, sizeof(INPUT)), 2u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sink.seen.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    desktop.hooks.removeKeyboardHook();
    desktop.hooks.setInputSink(nullptr);
    const std::vector<std::pair<uint32_t, bool>> expected{{0xE9, true}, {0xEA, false}};
    EXPECT_EQ(sink.seen, expected);
}

class Win32AutoStart : public ::testing::Test {
protected:
    // The Run value belongs to the prefix's user: leave it as it was found.
    void SetUp() override { before_ = runValue(); }
    void TearDown() override {
        if (before_)
            RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"OrvaneAgent", REG_SZ, before_->c_str(),
                            static_cast<DWORD>((before_->size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"OrvaneAgent");
    }
    std::optional<std::wstring> before_;
};

TEST_F(Win32AutoStart, OnWritesTheQuotedInstalledPathOffRemovesIt) {
    ScopedEnv local(L"LOCALAPPDATA", L"C:\\Path With Spaces");
    Win32Desktop desktop;
    ASSERT_EQ(desktop.session.setAutoStart(true), std::nullopt);
    ASSERT_EQ(desktop.session.setAutoStart(true), std::nullopt);  // twice: still one value
    EXPECT_EQ(runValue(), L"\"C:\\Path With Spaces\\Orvane\\OrvaneAgent.exe\" --agent");
    EXPECT_TRUE(desktop.session.autoStartEnabled());
    ASSERT_EQ(desktop.session.setAutoStart(false), std::nullopt);
    EXPECT_EQ(runValue(), std::nullopt);
    EXPECT_FALSE(desktop.session.autoStartEnabled());
    EXPECT_EQ(desktop.session.setAutoStart(false), std::nullopt);  // absent already: no error
}

TEST(Win32StopSignal, AWaitNeverEndsEarly) {
    auto signal = makeWaitableStopSignal();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(signal->wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_TRUE(signal->wait(0));
    EXPECT_FALSE(signal->raised());
}

TEST(Win32StopSignal, RaiseEndsALongWaitAndEveryLaterOne) {
    auto signal = makeWaitableStopSignal();
    std::thread raiser([&] {
        // Give the wait below time to begin; a raise before it would pass too.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        signal->raise();
    });
    EXPECT_FALSE(signal->wait(600000));  // ten minutes, ended by the raise
    raiser.join();
    EXPECT_TRUE(signal->raised());
    EXPECT_FALSE(signal->wait(600000));
    EXPECT_FALSE(signal->wait(0));
}

// Playback's waits: a chain of due times, each wait ending at or after its
// own, with gaps short enough for the final approach and long enough for the
// timer.
TEST(Win32StopSignal, WaitUntilNeverEndsBeforeItsDueTime) {
    auto signal = makeWaitableStopSignal();
    auto due = std::chrono::steady_clock::now();
    for (int gap : {0, 1, 2, 5, 20, 1, 0, 3, 40, 2}) {
        due += std::chrono::milliseconds(gap);
        EXPECT_TRUE(signal->waitUntil(due));
        EXPECT_GE(std::chrono::steady_clock::now(), due) << gap;
    }
    EXPECT_TRUE(signal->waitUntil(std::chrono::steady_clock::now() - std::chrono::seconds(1)));
}

TEST(Win32StopSignal, RaiseEndsAWaitUntilAtOnce) {
    auto signal = makeWaitableStopSignal();
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        signal->raise();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(signal->waitUntil(start + std::chrono::minutes(10)));
    raiser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
    EXPECT_FALSE(signal->waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
}

// A colour wait's looks at the screen: the timer alone, a stop still at once.
TEST(Win32StopSignal, RoughWaitsComeAboutOnTimeAndEndAtOnceWhenRaised) {
    auto signal = makeWaitableStopSignal();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(signal->waitRoughlyUntil(start + std::chrono::milliseconds(20)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        signal->raise();
    });
    EXPECT_FALSE(signal->waitRoughlyUntil(start + std::chrono::minutes(10)));
    raiser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
}

}  // namespace
}  // namespace orvane::win32

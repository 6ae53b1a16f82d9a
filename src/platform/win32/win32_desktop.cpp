// The UI thread's loop, F8, the low-level hooks, injection and screen metrics.
#include "platform/win32/win32_desktop.h"

#include <cstring>

#include "platform/win32/error_text.h"
#include "platform/win32/pixel.h"

namespace orvane::win32 {

namespace {

constexpr int kEnterId = static_cast<int>(platform::hotkeyEnter);
constexpr int kEscapeId = static_cast<int>(platform::hotkeyEscape);

static_assert(sizeof(INPUT) == 40, "SendInput is given the 64-bit INPUT layout");

// Low-level hook procedures carry no context; the UI thread that installed
// them is the only one that runs them, and it sets the sink.
std::atomic<platform::InputSink*> hookSink{nullptr};

LRESULT CALLBACK keyboardHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code >= 0 && lParam != 0) {
        KBDLLHOOKSTRUCT data;
        std::memcpy(&data, reinterpret_cast<const void*>(lParam), sizeof data);
        if (auto* sink = hookSink.load()) {
            try {
                sink->onKeyboard(static_cast<uint32_t>(wParam), {data.vkCode, data.flags});
            } catch (...) {
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK mouseHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code >= 0 && lParam != 0) {
        MSLLHOOKSTRUCT data;
        std::memcpy(&data, reinterpret_cast<const void*>(lParam), sizeof data);
        if (auto* sink = hookSink.load()) {
            try {
                sink->onMouse(static_cast<uint32_t>(wParam),
                              {data.pt.x, data.pt.y, data.mouseData, data.flags});
            } catch (...) {
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool isAgentThreadMessage(UINT msg) {
    return msg == WM_HOTKEY || (msg >= platform::msgStartRecord && msg <= platform::msgLastAgentMessage);
}

platform::HookInstall installHook(UniqueHook& slot, int kind, HOOKPROC proc) {
    // The text is shown for both calls, also the one that succeeded, so the
    // last error must be the call's own.
    SetLastError(ERROR_SUCCESS);
    HHOOK h = SetWindowsHookExW(kind, proc, GetModuleHandleW(nullptr), 0);
    platform::HookInstall out{h != nullptr, LastErrorText()};
    slot.reset(h);
    return out;
}

Status sendOne(INPUT& input) {
    if (SendInput(1, &input, sizeof(INPUT)) == 1) return std::nullopt;
    return Error(LastErrorText());
}

}  // namespace

platform::InputSink* currentInputSink() { return hookSink.load(); }

Win32Desktop::Win32Desktop() { keepTimerResolution(); }

Win32Desktop::~Win32Desktop() {
    hookSink.store(nullptr);
    // Destroying a window re-enters the window procedure (WM_NCDESTROY), which
    // looks into the maps: take each window out before it goes.
    while (!windows_.empty()) windows_.extract(windows_.begin());
    mouseHook_.reset();
    keyboardHook_.reset();
    stopRawInputWatch();
    for (int id : hotkeys_) UnregisterHotKey(nullptr, id);
    unregisterOverlayKeys();
    if (windowClass_) UnregisterClassW(MAKEINTATOM(windowClass_), GetModuleHandleW(nullptr));
    if (rawClass_) UnregisterClassW(MAKEINTATOM(rawClass_), GetModuleHandleW(nullptr));
}

void Win32Desktop::bindUiThread() {
    // The queue must exist before the id is published: a post to a thread
    // without a queue is lost.
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    uiThreadId_.store(GetCurrentThreadId());
}

void Win32Desktop::post(uint32_t message, uint64_t wParam) {
    const DWORD thread = uiThreadId_.load();
    if (thread == 0) return;
    PostThreadMessageW(thread, message, static_cast<WPARAM>(wParam), 0);
}

void Win32Desktop::run(const std::function<bool(uint32_t, uint64_t)>& onMessage) {
    MSG msg{};
    for (;;) {
        // GetMessageW answers -1 on failure: anything but a message ends the loop.
        if (static_cast<int32_t>(GetMessageW(&msg, nullptr, 0, 0)) <= 0) return;
        if (msg.hwnd == nullptr && isAgentThreadMessage(msg.message)) {
            if (!onMessage(msg.message, static_cast<uint64_t>(msg.wParam))) return;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

Status Win32Desktop::registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) {
    if (!RegisterHotKey(nullptr, static_cast<int>(id), MOD_NOREPEAT | modifiers, vk))
        return Error(LastErrorText());
    hotkeys_.insert(static_cast<int>(id));
    return std::nullopt;
}

void Win32Desktop::unregisterHotkey(uint64_t id) {
    if (hotkeys_.erase(static_cast<int>(id))) UnregisterHotKey(nullptr, static_cast<int>(id));
}

// Hotkeys reach the registering thread whichever window has the keyboard,
// which the overlay, as a background process's window, often does not.
Status Win32Desktop::registerOverlayKeys() {
    if (!RegisterHotKey(nullptr, kEnterId, MOD_NOREPEAT, VK_RETURN)) return Error(LastErrorText());
    if (!RegisterHotKey(nullptr, kEscapeId, MOD_NOREPEAT, VK_ESCAPE)) {
        Error err(LastErrorText());
        UnregisterHotKey(nullptr, kEnterId);
        return err;
    }
    return std::nullopt;
}

void Win32Desktop::unregisterOverlayKeys() {
    UnregisterHotKey(nullptr, kEnterId);
    UnregisterHotKey(nullptr, kEscapeId);
}

void Win32Desktop::setInputSink(platform::InputSink* sink) { hookSink.store(sink); }

platform::HookInstall Win32Desktop::installMouseHook() {
    return installHook(mouseHook_, WH_MOUSE_LL, mouseHookProc);
}

platform::HookInstall Win32Desktop::installKeyboardHook() {
    return installHook(keyboardHook_, WH_KEYBOARD_LL, keyboardHookProc);
}

void Win32Desktop::removeMouseHook() { mouseHook_.reset(); }
void Win32Desktop::removeKeyboardHook() { keyboardHook_.reset(); }

platform::ScreenRect Win32Desktop::bounds() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::optional<platform::ScreenPoint> Win32Desktop::pointerPosition() {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;  // fails on a desktop without input (locked)
    return platform::ScreenPoint{p.x, p.y};
}

// GetPixel: under Wine half the time of a 1x1 BitBlt into a memory bitmap
// (27 against 56 us a read), and a point off the screen is an error rather
// than a black pixel.
Result<uint32_t> Win32Desktop::readPixel(int32_t x, int32_t y) { return pixelByGetPixel(x, y); }

Result<vision::Image> Win32Desktop::grab(platform::ScreenRect r) { return grab_.grab(r.left, r.top, r.width, r.height); }

Status Win32Desktop::setCursor(int32_t x, int32_t y) {
    if (SetCursorPos(x, y)) return std::nullopt;
    return Error(LastErrorText());
}

Status Win32Desktop::sendKey(uint16_t vk, bool up) {
    // By virtual-key code alone: no scan code, no extended-key flag.
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return sendOne(input);
}

Status Win32Desktop::sendMouse(uint32_t flags, uint32_t data) {
    // Never MOUSEEVENTF_MOVE/ABSOLUTE: the event acts where SetCursorPos put
    // the cursor just before.
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    return sendOne(input);
}

// The character as UTF-16 units in wScan, each pressed and released:
// TranslateMessage turns each press into a WM_CHAR, so a character beyond
// the BMP arrives as its two surrogate halves, in order. Layout, Caps Lock
// and the input method play no part in KEYEVENTF_UNICODE input.
Status Win32Desktop::typeChar(char32_t c, std::u32string_view) {
    wchar_t units[2] = {static_cast<wchar_t>(c), 0};
    UINT count = 1;
    if (c > 0xFFFF) {
        units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        count = 2;
    }
    INPUT inputs[4]{};
    for (UINT i = 0; i < 2 * count; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wScan = static_cast<WORD>(units[i / 2]);
        inputs[i].ki.dwFlags = KEYEVENTF_UNICODE | (i % 2 ? KEYEVENTF_KEYUP : 0);
    }
    if (SendInput(2 * count, inputs, sizeof(INPUT)) == 2 * count) return std::nullopt;
    return Error(LastErrorText());
}

std::chrono::milliseconds Win32Desktop::doubleClickTime() { return std::chrono::milliseconds(GetDoubleClickTime()); }

std::unique_ptr<platform::StopSignal> Win32Desktop::makeStopSignal() {
    return makeWaitableStopSignal();
}

uint32_t Win32Desktop::heldModifiers() {
    // The asynchronous state is the keyboard's own, whichever window has the
    // focus; a run asks before its first input, when no key down is its own.
    // VK_CONTROL, VK_SHIFT and VK_MENU stand for either key of their pair.
    struct Key {
        int vk;
        uint32_t bit;
    };
    constexpr Key keys[] = {{VK_CONTROL, platform::modifier::Ctrl}, {VK_SHIFT, platform::modifier::Shift},
                            {VK_MENU, platform::modifier::Alt},     {VK_LWIN, platform::modifier::Win},
                            {VK_RWIN, platform::modifier::Win}};
    uint32_t held = 0;
    for (const Key& k : keys)
        if (GetAsyncKeyState(k.vk) & 0x8000) held |= k.bit;
    return held;
}

void Win32Desktop::raisePlaybackPriority() {
    // Above normal, not time-critical: enough to win the processor from the
    // normal-priority work that makes wake-ups late, while the agent's UI
    // thread (F8), the browser and the system's input threads keep running.
    // A time-critical thread outranks nearly every thread of the desktop.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

}  // namespace orvane::win32

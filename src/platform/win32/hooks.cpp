// The low-level hooks and the raw-input watch: each procedure only copies
// the record and hands it to the sink, injected only where it is the
// agent's own (own_input.h).
#include "platform/win32/hooks.h"

#include <atomic>
#include <cstring>

#include "platform/win32/error_text.h"
#include "platform/win32/own_input.h"

namespace orvane::win32 {

namespace {

// Low-level hook procedures carry no context; the UI thread that installed
// them is the only one that runs them, and it sets the sink.
std::atomic<platform::InputSink*> hookSink{nullptr};

LRESULT CALLBACK keyboardHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code >= 0 && lParam != 0) {
        KBDLLHOOKSTRUCT data;
        std::memcpy(&data, reinterpret_cast<const void*>(lParam), sizeof data);
        if (auto* sink = hookSink.load()) {
            try {
                const platform::KeyboardRecord rec{data.vkCode, keyFlagsSeen(data)};
                sink->onKeyboard(static_cast<uint32_t>(wParam), rec);
                if (sink->holdsBack(static_cast<uint32_t>(wParam), rec)) return 1;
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
                              {data.pt.x, data.pt.y, data.mouseData, mouseFlagsSeen(data)});
            } catch (...) {
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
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

constexpr wchar_t kRawClassName[] = L"OrvaneRawInputWatch";
constexpr USHORT kGenericDesktop = 0x01, kMouse = 0x02, kKeyboard = 0x06;

// Only the header is read: which kind of device it was is all the watchdog
// needs. DefWindowProcW must still see WM_INPUT, which frees the data.
LRESULT CALLBACK rawInputProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (msg == WM_INPUT) {
        RAWINPUTHEADER header{};
        UINT size = sizeof header;
        const UINT got = GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_HEADER, &header,
                                         &size, sizeof(RAWINPUTHEADER));
        const bool known = got != static_cast<UINT>(-1) &&
                           (header.dwType == RIM_TYPEKEYBOARD || header.dwType == RIM_TYPEMOUSE);
        if (known) {
            if (auto* sink = currentInputSink()) {
                try {
                    sink->onRawInput(header.dwType == RIM_TYPEKEYBOARD);
                } catch (...) {
                }
            }
        }
    }
    return DefWindowProcW(w, msg, wParam, lParam);
}

bool setRawDevices(DWORD flags, HWND target) {
    RAWINPUTDEVICE devices[2] = {{kGenericDesktop, kMouse, flags, target},
                                 {kGenericDesktop, kKeyboard, flags, target}};
    return RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE)) != FALSE;
}

}  // namespace

platform::InputSink* currentInputSink() { return hookSink.load(); }

Hooks::~Hooks() {
    hookSink.store(nullptr);
    mouseHook_.reset();
    keyboardHook_.reset();
    stopRawInputWatch();
    if (rawClass_) UnregisterClassW(MAKEINTATOM(rawClass_), GetModuleHandleW(nullptr));
}

void Hooks::setInputSink(platform::InputSink* sink) { hookSink.store(sink); }

platform::HookInstall Hooks::installMouseHook() { return installHook(mouseHook_, WH_MOUSE_LL, mouseHookProc); }

platform::HookInstall Hooks::installKeyboardHook() {
    return installHook(keyboardHook_, WH_KEYBOARD_LL, keyboardHookProc);
}

void Hooks::removeMouseHook() { mouseHook_.reset(); }

bool Hooks::keyDown(uint16_t vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }
void Hooks::removeKeyboardHook() { keyboardHook_.reset(); }

bool Hooks::startRawInputWatch() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!rawClass_) {
        WNDCLASSEXW wndClass{};
        wndClass.cbSize = sizeof wndClass;
        wndClass.lpfnWndProc = rawInputProc;
        wndClass.hInstance = instance;
        wndClass.lpszClassName = kRawClassName;
        rawClass_ = RegisterClassExW(&wndClass);
        if (!rawClass_) return false;
    }
    // A message-only window of the UI thread: raw input goes to the thread
    // that owns the target window, and with RIDEV_INPUTSINK it comes while
    // any other program has the keyboard.
    if (!rawWindow_)
        rawWindow_.reset(CreateWindowExW(0, kRawClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                         nullptr, instance, nullptr));
    if (!rawWindow_) return false;
    if (setRawDevices(RIDEV_INPUTSINK, rawWindow_.get())) return true;
    rawWindow_.reset();
    return false;
}

void Hooks::stopRawInputWatch() {
    if (!rawWindow_) return;
    setRawDevices(RIDEV_REMOVE, nullptr);
    rawWindow_.reset();
}

}  // namespace orvane::win32

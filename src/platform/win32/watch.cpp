// What the agent watches besides the hooks: raw input while recording (the
// hook watchdog's second view of the user's input) and the integrity level
// of the process behind a screen point (the check before a run).
#include <windows.h>

#include <optional>
#include <vector>

#include "platform/win32/win32_desktop.h"

namespace orvane::win32 {

namespace {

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

// The mandatory integrity level (a SECURITY_MANDATORY_*_RID) of a token.
std::optional<DWORD> integrityOf(HANDLE token) {
    DWORD size = 0;
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size))
        return std::nullopt;
    const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
    const PSID sid = label->Label.Sid;
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    if (count == 0) return std::nullopt;
    return *GetSidSubAuthority(sid, count - 1);
}

std::optional<DWORD> ownIntegrity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    UniqueHandle owned(token);
    return integrityOf(owned.get());
}

}  // namespace

bool Win32Desktop::startRawInputWatch() {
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

void Win32Desktop::stopRawInputWatch() {
    if (!rawWindow_) return;
    setRawDevices(RIDEV_REMOVE, nullptr);
    rawWindow_.reset();
}

// UIPI drops input that a process sends to a window of a higher integrity
// level, without an error. A process whose token this one may not even read
// is taken as such a window too: the integrity policy that hides the token
// is the same one that keeps input out.
bool Win32Desktop::higherIntegrityAt(int32_t x, int32_t y) {
    static const std::optional<DWORD> own = ownIntegrity();
    if (!own) return false;
    const HWND w = WindowFromPoint(POINT{x, y});
    if (!w || w == GetDesktopWindow()) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == 0 || pid == GetCurrentProcessId()) return false;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    HANDLE token = nullptr;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, &token))
        return GetLastError() == ERROR_ACCESS_DENIED;
    UniqueHandle ownedToken(token);
    const auto theirs = integrityOf(ownedToken.get());
    return theirs && *theirs > *own;
}

}  // namespace orvane::win32

// Process-wide parts of the Windows desktop: DPI awareness, timer precision,
// the single-instance mutex, the installed path and the Run value.
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "platform/win32/error_text.h"
#include "platform/win32/session.h"

namespace orvane::win32 {

void CoTaskMemTraits::close(wchar_t* p) { CoTaskMemFree(p); }

namespace {

constexpr wchar_t kMutexName[] = L"Local\\OrvaneAgentSingleV2";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"OrvaneAgent";

template <class Fn>
Fn lookUp(const wchar_t* module, const char* name) {
    HMODULE m = GetModuleHandleW(module);
    if (!m) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

std::wstring environment(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return value;
}

std::wstring roamingAppData() {
    wchar_t* raw = nullptr;
    // The shell allocates the string even when the call fails.
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
    UniqueCoTaskString path(raw);
    if (SUCCEEDED(hr) && path && *path.get()) return path.get();
    return environment(L"APPDATA");
}

}  // namespace

void Session::setDpiAwareness() {
    // Per-monitor awareness: with monitors of different scale factors, a
    // system-aware process sees scaled coordinates on some of them, and the
    // points that recording stores would not be the points playback hits.
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    auto setContext = lookUp<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
    if (setContext && setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    SetProcessDPIAware();
}

// The agent has no visible window most of the time; Windows 11 then stops
// honouring its timer resolution, and short playback waits would stretch to
// the 15.6 ms tick. Opt out of that throttling where the call exists.
void keepTimerResolution() {
    using SetInfo = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    auto setInfo = lookUp<SetInfo>(L"kernel32.dll", "SetProcessInformation");
    if (!setInfo) return;
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    setInfo(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

bool Session::acquireSingleInstance() {
    if (instanceMutex_) return true;  // held already: asked again by the same agent
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, kMutexName));
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
    // Held until the process ends: the open handle is the lock. A failed
    // creation lets the agent start all the same.
    instanceMutex_ = std::move(mutex);
    return true;
}

fsx::Path Session::appPath() {
    std::wstring base = environment(L"LOCALAPPDATA");
    if (base.empty()) base = roamingAppData();
    const fsx::Path tail = fsx::Path(L"Orvane") / L"OrvaneAgent.exe";
    if (base.empty()) return tail;
    return fsx::Path(base) / tail;
}

bool Session::autoStartEnabled() {
    // Read with the registry API instead of running "reg query": the same
    // answer, without a child process or a search-path lookup.
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
        return false;
    UniqueKey key(raw);
    return RegQueryValueExW(key.get(), kRunValue, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

Status Session::setAutoStart(bool on) {
    HKEY raw = nullptr;
    LSTATUS r = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_WRITE, nullptr, &raw, nullptr);
    // Registry calls return their error instead of setting the thread's last
    // error, so the text is the returned code's.
    if (r != ERROR_SUCCESS)
        return Error("자동 시작 레지스트리 접근: " + ErrorText(r) + " / " + std::to_string(r));
    UniqueKey key(raw);
    if (on) {
        const std::wstring data = L"\"" + appPath().wstring() + L"\" --agent";
        r = RegSetValueExW(key.get(), kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        if (r != ERROR_SUCCESS) return Error("자동 시작 등록 실패: " + std::to_string(r));
        return std::nullopt;
    }
    r = RegDeleteValueW(key.get(), kRunValue);
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
        return Error("자동 시작 해제 실패: " + std::to_string(r));
    return std::nullopt;
}

}  // namespace orvane::win32

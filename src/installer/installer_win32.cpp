#include <windows.h>

#include <string>

#include "installer/installer.h"
#include "platform/win32/error_text.h"

namespace orvane::installer {

namespace {

// rundll32 by its full path in the system folder: CreateProcess would
// otherwise look in the program's own folder and the current folder first.
std::wstring systemTool(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return name;
    return std::wstring(dir, n) + L"\\" + name;
}

}  // namespace

void openPage() {
    std::wstring exe = systemTool(L"rundll32.exe");
    std::wstring cmd = L"\"" + exe + L"\" url.dll,FileProtocolHandler " + win32::Wide(pageAddress);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

void messageBox(const std::string& caption, const std::string& text) {
    MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(caption).c_str(), MB_ICONERROR);
}

Status install() { return Error("설치 기능을 준비하는 중입니다"); }

}  // namespace orvane::installer

// The installer's functions under Wine without the message box in the way:
// tests/installer/run calls this program with one command and reads one line.
//
//   stop            stopPreviousVersion()
//   install         install() (copies this program, so only for runs that
//                   stop before the copy or fail at it)
//   install-locked  install() while the installed copy is held open the way
//                   a scanner or a running copy holds it
//   acl PATH        the access rules of PATH, in SDDL
//
// Prints "ok" or "error: " and the message, in UTF-8.
#include <windows.h>
#include <sddl.h>
#include <aclapi.h>

#include <cstdio>
#include <string>

#include "installer/installer.h"
#include "platform/win32/error_text.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32_desktop.h"

namespace {

using namespace orvane;

int report(const Status& err) {
    std::string line = err ? "error: " + err->message() : "ok";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int printAcl(const std::wstring& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD r = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, nullptr, nullptr, &sd);
    if (r != ERROR_SUCCESS) return report(Error("acl: " + win32::ErrorText(r)));
    wchar_t* text = nullptr;
    BOOL ok = ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1,
                                                                   DACL_SECURITY_INFORMATION, &text, nullptr);
    LocalFree(sd);
    if (!ok) return report(Error("sddl: " + win32::LastErrorText()));
    std::string line = win32::Utf8(text);
    LocalFree(text);
    std::printf("%s\n", line.c_str());
    return 0;
}

int installLocked() {
    win32::Win32Desktop desktop;
    const auto installed = desktop.session.appPath();
    // Shared for reading only: renaming the file needs delete sharing.
    HANDLE raw = CreateFileW(installed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return report(Error("lock: " + win32::LastErrorText()));
    win32::UniqueHandle held(raw);
    return report(installer::install());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"stop") return report(installer::stopPreviousVersion());
    if (command == L"install") return report(installer::install());
    if (command == L"install-locked") return installLocked();
    if (command == L"acl" && argc > 2) return printAcl(argv[2]);
    std::fprintf(stderr, "usage: orvane_installer_driver stop|install|install-locked|acl PATH\n");
    return 2;
}

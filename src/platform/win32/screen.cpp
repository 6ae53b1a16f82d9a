#include "platform/win32/screen.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/pixel.h"

namespace orvane::win32 {

namespace {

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

platform::ScreenRect Screen::bounds() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// GetPixel: under Wine half the time of a 1x1 BitBlt into a memory bitmap
// (27 against 56 us a read), and a point off the screen is an error rather
// than a black pixel.
Result<uint32_t> Screen::readPixel(int32_t x, int32_t y) { return pixelByGetPixel(x, y); }

Result<vision::Image> Screen::grab(platform::ScreenRect r) { return grab_.grab(r.left, r.top, r.width, r.height); }

// UIPI drops input that a process sends to a window of a higher integrity
// level, without an error. A process whose token this one may not even read
// is taken as such a window too: the integrity policy that hides the token
// is the same one that keeps input out.
bool Screen::higherIntegrityAt(int32_t x, int32_t y) {
    const HWND w = WindowFromPoint(POINT{x, y});
    if (!w || w == GetDesktopWindow()) return false;
    return higherIntegrityWindow(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(w)));
}

bool Screen::higherIntegrityWindow(uint64_t handle) {
    static const std::optional<DWORD> own = ownIntegrity();
    if (!own) return false;
    const HWND w = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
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

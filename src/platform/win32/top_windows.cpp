#include "platform/win32/top_windows.h"

#include <iterator>
#include <map>
#include <string>

#include "platform/win32/error_text.h"
#include "platform/win32/handles.h"
#include "platform/win32/injector.h"
#include "platform/win32/own_input.h"
#include "platform/win32/screen.h"

namespace orvane::win32 {

namespace {

uint64_t handleOf(HWND w) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(w)); }

std::string classOf(HWND w) {
    wchar_t buf[257];
    const int n = GetClassNameW(w, buf, 257);
    return n > 0 ? Utf8({buf, static_cast<size_t>(n)}) : std::string();
}

// GetWindowTextW reads another process's title without sending it a
// message, so a hung program cannot hold the call. Longer titles are cut.
std::string titleOf(HWND w) {
    wchar_t buf[1024];
    const int n = GetWindowTextW(w, buf, 1024);
    return n > 0 ? Utf8({buf, static_cast<size_t>(n)}) : std::string();
}

// The base name of the process image ("notepad.exe"); empty where the
// process may not be opened.
std::string exeOf(DWORD pid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return {};
    wchar_t path[MAX_PATH * 4];
    DWORD size = static_cast<DWORD>(std::size(path));
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &size)) return {};
    std::wstring_view full(path, size);
    const size_t slash = full.find_last_of(L"\\/");
    return Utf8(slash == std::wstring_view::npos ? full : full.substr(slash + 1));
}

// Many windows share a process: each listing asks for a program's name once.
class ExeNames {
public:
    std::string operator()(DWORD pid) {
        auto it = names_.find(pid);
        if (it == names_.end()) it = names_.emplace(pid, exeOf(pid)).first;
        return it->second;
    }

private:
    std::map<DWORD, std::string> names_;
};

bool listable(HWND w, DWORD& pid) {
    pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return IsWindowVisible(w) && pid != GetCurrentProcessId();
}

timeline::WindowInfo describe(HWND w, DWORD pid, ExeNames& exes) {
    timeline::WindowInfo info;
    info.handle = handleOf(w);
    info.cls = classOf(w);
    info.title = titleOf(w);
    info.exe = exes(pid);
    info.minimized = IsIconic(w) != FALSE;
    RECT client{};
    GetClientRect(w, &client);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);  // physical pixels: the agent is per-monitor DPI aware
    info.left = origin.x, info.top = origin.y;
    info.width = client.right, info.height = client.bottom;
    return info;
}

struct Listing {
    std::vector<timeline::WindowInfo> windows;
    ExeNames exes;
};

BOOL CALLBACK addWindow(HWND w, LPARAM param) noexcept {
    auto& listing = *reinterpret_cast<Listing*>(param);
    DWORD pid = 0;
    if (!listable(w, pid)) return TRUE;
    try {
        listing.windows.push_back(describe(w, pid, listing.exes));
    } catch (...) {
        return FALSE;  // out of memory: the list so far
    }
    return TRUE;
}

bool contains(HWND w, POINT p) {
    RECT r{};
    return GetWindowRect(w, &r) && PtInRect(&r, p);
}

// The deepest visible, enabled child of `top` under screen point p.
HWND controlAt(HWND top, POINT p) {
    HWND at = top;
    for (int depth = 0; depth < 64; ++depth) {  // a bound against a cycle of reparenting
        POINT local = p;
        ScreenToClient(at, &local);
        const HWND child = ChildWindowFromPointEx(at, local, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
        if (!child || child == at) break;
        at = child;
    }
    return at;
}

HWND focusOf(HWND top) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(top, nullptr);
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus && (info.hwndFocus == top || IsChild(top, info.hwndFocus)))
        return info.hwndFocus;
    return top;
}

// The key's lParam: one repeat, its scan code and extended bit, and for a
// release the previous state and transition bits.
LPARAM keyParam(UINT vk, bool up) {
    const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX);
    LPARAM lp = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    if ((scan & 0xFF00) == 0xE000) lp |= LPARAM{1} << 24;
    if (up) lp |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return lp;
}

// The first top-level window, front to back, for which `pick` gives an
// answer. EnumWindows, not a GetWindow walk, which a window changing its
// place in the order meanwhile can send round in a circle.
template <class Pick>
std::optional<timeline::WindowInfo> firstWindow(Pick pick) {
    struct Search {
        Pick& pick;
        std::optional<timeline::WindowInfo> found;
    } search{pick, std::nullopt};
    EnumWindows(
        [](HWND w, LPARAM param) noexcept -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            try {
                s.found = s.pick(w);
            } catch (...) {
                return FALSE;
            }
            return s.found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return std::move(search.found);
}

bool isKeyMessage(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }

}  // namespace

HWND hwndOfHandle(uint64_t handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }

std::vector<timeline::WindowInfo> listTopWindows() {
    Listing listing;
    EnumWindows(addWindow, reinterpret_cast<LPARAM>(&listing));
    return std::move(listing.windows);
}

std::optional<timeline::WindowInfo> findTopWindow(const timeline::WindowTarget& target) {
    ExeNames exes;
    auto fits = [&](HWND w) -> std::optional<timeline::WindowInfo> {
        DWORD pid = 0;
        if (!listable(w, pid) || !timeline::NameMatches(target.Exe, exes(pid))) return std::nullopt;
        if (target.TitleMatch != "any" && !timeline::TitleMatches(target, titleOf(w))) return std::nullopt;
        auto info = describe(w, pid, exes);
        if (!timeline::WindowMatches(target, info)) return std::nullopt;
        return info;
    };
    if (!target.Class.empty()) {
        const std::wstring cls = Wide(target.Class);
        // A bound, as windows of the class may be reordered under the walk.
        HWND w = nullptr;
        for (int n = 0; n < 100000 && (w = FindWindowExW(nullptr, w, cls.c_str(), nullptr)); ++n)
            if (auto info = fits(w)) return info;
        return std::nullopt;
    }
    return firstWindow(fits);
}

std::optional<timeline::WindowInfo> topWindowAt(int32_t x, int32_t y) {
    const POINT p{x, y};
    ExeNames exes;
    DWORD pid = 0;
    // The quick way first; the agent's overlay lies over everything while
    // points are placed, and then the windows beneath it are walked in
    // their order on the screen.
    const HWND hit = WindowFromPoint(p);
    const HWND root = hit ? GetAncestor(hit, GA_ROOT) : nullptr;
    if (root && root != GetDesktopWindow() && listable(root, pid)) return describe(root, pid, exes);
    return firstWindow([&](HWND w) -> std::optional<timeline::WindowInfo> {
        if (!listable(w, pid) || IsIconic(w) || !contains(w, p)) return std::nullopt;
        return describe(w, pid, exes);
    });
}

std::optional<timeline::WindowInfo> topWindow(uint64_t handle) {
    const HWND w = hwndOfHandle(handle);
    DWORD pid = 0;
    if (!IsWindow(w) || !listable(w, pid)) return std::nullopt;
    ExeNames exes;
    return describe(w, pid, exes);
}

// Windows gives the foreground only to the process the user last gave
// input to. The sequence that works from a background process: restore,
// attach to the foreground window's input queue for the call, bring it to
// the top and set it; when that is still refused, a press of an unused key
// counts as the user's input and the call is made once more.
Status bringWindowToFront(uint64_t handle) {
    const HWND w = hwndOfHandle(handle);
    if (!IsWindow(w)) return Error("창이 닫혔어요");
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    if (GetForegroundWindow() == w) return std::nullopt;
    const DWORD self = GetCurrentThreadId();
    const HWND front = GetForegroundWindow();
    const DWORD theirs = front ? GetWindowThreadProcessId(front, nullptr) : 0;
    const bool attached = theirs && theirs != self && AttachThreadInput(self, theirs, TRUE);
    BringWindowToTop(w);
    SetForegroundWindow(w);
    if (attached) AttachThreadInput(self, theirs, FALSE);
    if (GetForegroundWindow() == w) return std::nullopt;
    INPUT unused[2] = {};
    unused[0].type = unused[1].type = INPUT_KEYBOARD;
    unused[0].ki.wVk = unused[1].ki.wVk = 0xE8;  // unassigned: no program acts on it
    unused[1].ki.dwFlags = KEYEVENTF_KEYUP;
    unused[0].ki.dwExtraInfo = unused[1].ki.dwExtraInfo = ownInputTag;  // the agent's, never the user's
    SendInput(2, unused, sizeof(INPUT));
    SetForegroundWindow(w);
    if (GetForegroundWindow() == w) return std::nullopt;
    return Error("SetForegroundWindow: " + LastErrorText());
}

Status postWindowInput(uint64_t handle, uint32_t message, uint64_t wParam, int32_t x, int32_t y) {
    const HWND top = hwndOfHandle(handle);
    if (!IsWindow(top)) return Error("창이 닫혔어요");
    HWND to = top;
    LPARAM lp = 0;
    if (isKeyMessage(message)) {
        to = focusOf(top);
        lp = keyParam(static_cast<UINT>(wParam), message == WM_KEYUP || message == WM_SYSKEYUP);
    } else if (message == WM_CHAR) {
        to = focusOf(top);
        lp = 1;  // one repeat
    } else if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        to = controlAt(top, POINT{x, y});
        lp = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    } else {
        to = controlAt(top, POINT{x, y});
        POINT local{x, y};
        ScreenToClient(to, &local);
        lp = MAKELPARAM(static_cast<WORD>(local.x), static_cast<WORD>(local.y));
    }
    if (!PostMessageW(to, message, static_cast<WPARAM>(wParam), lp)) return Error("PostMessage: " + LastErrorText());
    return std::nullopt;
}

std::vector<timeline::WindowInfo> Screen::topWindows() { return listTopWindows(); }
std::optional<timeline::WindowInfo> Screen::findWindow(const timeline::WindowTarget& target) {
    return findTopWindow(target);
}
std::optional<timeline::WindowInfo> Screen::windowAt(int32_t x, int32_t y) { return topWindowAt(x, y); }
std::optional<timeline::WindowInfo> Screen::window(uint64_t handle) { return topWindow(handle); }
Status Injector::bringToFront(uint64_t handle) { return bringWindowToFront(handle); }
Status Injector::postToWindow(uint64_t handle, uint32_t message, uint64_t wParam, int32_t x, int32_t y) {
    return postWindowInput(handle, message, wParam, x, y);
}

}  // namespace orvane::win32

// The Wine tests' stand-in for "some other program under the pointer": a
// full-screen window that appends one line per mouse or keyboard message it
// receives to the log file named on its command line:
//   <ms since start> <message name> <x> <y> <wParam>
// Mouse positions are screen coordinates; key lines carry the virtual-key code
// in wParam, WM_CHAR lines one UTF-16 unit of the character typed. Plain X windows under Wine only pass input to the low-level hooks
// while a Wine window is under the pointer or focused; this is that window.
//
// Its bottom-right 40 x 40 pixels are a hole through which the root window
// shows. It also plays the program the user works in: when a file named like the
// log plus ".front" appears, it takes the foreground (and so the keyboard)
// from whichever window has it, deletes the file and logs "FRONT". A file
// named like the log plus ".ime-on" (".ime-off") opens (closes) its input
// method and logs "IME <open now> <a context exists> 0"; ".dblclk-on"
// (".dblclk-off") makes its window take double-clicks as WM_LBUTTONDBLCLK
// (or as two presses, as it starts) and logs "DBLCLK <on> 0 0".
#include <windows.h>
#include <imm.h>

#include <cstdio>
#include <string>

namespace {

FILE* logFile = nullptr;
std::wstring frontFlag, imeOnFlag, imeOffFlag, dblclkOnFlag, dblclkOffFlag;
LARGE_INTEGER started, frequency;
constexpr UINT_PTR kFrontTimer = 1;

const char* nameOf(UINT msg) {
    switch (msg) {
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP: return "WM_MBUTTONUP";
    case WM_XBUTTONDOWN: return "WM_XBUTTONDOWN";
    case WM_XBUTTONUP: return "WM_XBUTTONUP";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_CHAR: return "WM_CHAR";
    default: return nullptr;
    }
}

bool isMouse(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

double elapsedMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - started.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void takeFrontWhenAsked(HWND w) {
    if (GetFileAttributesW(frontFlag.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    SetForegroundWindow(w);
    SetFocus(w);
    DeleteFileW(frontFlag.c_str());
    // x, y: whether the probe is now the foreground window and has the focus.
    std::fprintf(logFile, "%.3f FRONT %d %d 0\n", elapsedMs(), GetForegroundWindow() == w ? 1 : 0,
                 GetFocus() == w ? 1 : 0);
    std::fflush(logFile);
}

void switchImeWhenAsked(HWND w) {
    for (bool open : {true, false}) {
        const std::wstring& flag = open ? imeOnFlag : imeOffFlag;
        if (GetFileAttributesW(flag.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        HIMC context = ImmGetContext(w);
        if (context) ImmSetOpenStatus(context, open);
        const bool nowOpen = context && ImmGetOpenStatus(context);
        if (context) ImmReleaseContext(w, context);
        DeleteFileW(flag.c_str());
        std::fprintf(logFile, "%.3f IME %d %d 0\n", elapsedMs(), nowOpen ? 1 : 0, context ? 1 : 0);
        std::fflush(logFile);
    }
}

void switchDoubleClicksWhenAsked(HWND w) {
    for (bool on : {true, false}) {
        const std::wstring& flag = on ? dblclkOnFlag : dblclkOffFlag;
        if (GetFileAttributesW(flag.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        const LONG_PTR style = GetClassLongPtrW(w, GCL_STYLE);
        SetClassLongPtrW(w, GCL_STYLE, on ? (style | CS_DBLCLKS) : (style & ~LONG_PTR(CS_DBLCLKS)));
        DeleteFileW(flag.c_str());
        std::fprintf(logFile, "%.3f DBLCLK %d 0 0\n", elapsedMs(), on ? 1 : 0);
        std::fflush(logFile);
    }
}

void logMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    const char* name = nameOf(msg);
    if (!name || !logFile) return;
    POINT p{0, 0};
    if (isMouse(msg)) {
        p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (msg != WM_MOUSEWHEEL) ClientToScreen(w, &p);  // wheel positions are screen already
    }
    const double ms = elapsedMs();
    long long param = msg == WM_MOUSEWHEEL ? static_cast<short>(HIWORD(wParam))
                                           : static_cast<long long>(wParam);
    std::fprintf(logFile, "%.3f %s %ld %ld %lld\n", ms, name, p.x, p.y, param);
    std::fflush(logFile);
}

LRESULT CALLBACK probeProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    logMessage(w, msg, wParam, lParam);
    if (msg == WM_DESTROY) PostQuitMessage(0);
    if (msg == WM_TIMER && wParam == kFrontTimer) {
        takeFrontWhenAsked(w);
        switchImeWhenAsked(w);
        switchDoubleClicksWhenAsked(w);
        return 0;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(w, &ps);
        return 0;
    }
    // Alt combinations must not open the system menu (that would eat keys).
    if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR) return 0;
    return DefWindowProcW(w, msg, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    logFile = _wfopen(argv[1], L"w");
    if (!logFile) return 2;
    frontFlag = std::wstring(argv[1]) + L".front";
    imeOnFlag = std::wstring(argv[1]) + L".ime-on";
    imeOffFlag = std::wstring(argv[1]) + L".ime-off";
    dblclkOnFlag = std::wstring(argv[1]) + L".dblclk-on";
    dblclkOffFlag = std::wstring(argv[1]) + L".dblclk-off";
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    SetProcessDPIAware();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = probeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"OrvaneTestProbe";
    RegisterClassExW(&wc);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    HWND win = CreateWindowExW(0, wc.lpszClassName, L"orvane probe", WS_POPUP | WS_VISIBLE,
                               GetSystemMetrics(SM_XVIRTUALSCREEN),
                               GetSystemMetrics(SM_YVIRTUALSCREEN), w, h, nullptr, nullptr,
                               wc.hInstance, nullptr);
    if (!win) return 3;
    // A 40 x 40 hole in the bottom-right corner shows the root window below,
    // whose colour the colour-wait tests change with xsetroot.
    HRGN shape = CreateRectRgn(0, 0, w, h);
    HRGN hole = CreateRectRgn(w - 40, h - 40, w, h);
    CombineRgn(shape, shape, hole, RGN_DIFF);
    DeleteObject(hole);
    SetWindowRgn(win, shape, TRUE);  // the window owns the region from here on
    SetForegroundWindow(win);
    SetTimer(win, kFrontTimer, 30, nullptr);
    std::fprintf(logFile, "0 READY 0 0 0\n");
    std::fflush(logFile);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::fclose(logFile);
    return 0;
}

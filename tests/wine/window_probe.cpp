// A program window for the window tests under Wine: an ordinary framed
// window of the class and title given on its command line, which appends a
// line per mouse or key message to its log:
//   <ms since start> <message name> <client x> <client y> <wParam>
// and "PLACED <client left> <client top> <client width> <client height>"
// whenever it moved or was resized. When a file named like the log plus
// ".place" appears holding "x y width height", the window moves and resizes
// itself there (the helper that moves it as a user would), deletes the file
// and logs PLACED. A log plus ".quit" closes it.
//   orvane_window_probe.exe LOG CLASS TITLE X Y WIDTH HEIGHT [COUNT]
// With COUNT, it opens that many windows, of the classes and titles CLASS0,
// CLASS1, ... and TITLE0, TITLE1, ..., each placed a little further along
// (the benchmark's crowd of windows); only the first one logs PLACED.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FILE* logFile = nullptr;
std::wstring placeFlag, quitFlag;
LARGE_INTEGER started, frequency;
constexpr UINT_PTR kFlagTimer = 1;

const char* nameOf(UINT msg) {
    switch (msg) {
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    default: return nullptr;
    }
}

double elapsedMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - started.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void logLine(const char* name, long x, long y, long long param) {
    std::fprintf(logFile, "%.3f %s %ld %ld %lld\n", elapsedMs(), name, x, y, param);
    std::fflush(logFile);
}

void logPlace(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    std::fprintf(logFile, "%.3f PLACED %ld %ld %ld %ld\n", elapsedMs(), origin.x, origin.y, r.right, r.bottom);
    std::fflush(logFile);
}

void lookAtFlags(HWND w) {
    if (GetFileAttributesW(quitFlag.c_str()) != INVALID_FILE_ATTRIBUTES) {
        DeleteFileW(quitFlag.c_str());
        DestroyWindow(w);
        return;
    }
    FILE* f = _wfopen(placeFlag.c_str(), L"r");
    if (!f) return;
    int x = 0, y = 0, width = 0, height = 0;
    const bool read = std::fscanf(f, "%d %d %d %d", &x, &y, &width, &height) == 4;
    std::fclose(f);
    if (!read) return;  // still being written
    DeleteFileW(placeFlag.c_str());
    SetWindowPos(w, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    logPlace(w);
}

LRESULT CALLBACK probeProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (const char* name = nameOf(msg)) {
        const bool mouse = msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
        POINT p{0, 0};
        if (mouse) p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (msg == WM_MOUSEWHEEL) ScreenToClient(w, &p);  // wheel positions come as screen ones
        const long long param = msg == WM_MOUSEWHEEL ? static_cast<short>(HIWORD(wParam)) : static_cast<long long>(wParam);
        logLine(name, p.x, p.y, param);
    }
    switch (msg) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_TIMER:
        if (wParam == kFlagTimer) lookAtFlags(w);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(w, &ps);
        return 0;
    }
    default: return DefWindowProcW(w, msg, wParam, lParam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 8) return 2;
    logFile = _wfopen(argv[1], L"w");
    if (!logFile) return 2;
    placeFlag = std::wstring(argv[1]) + L".place";
    quitFlag = std::wstring(argv[1]) + L".quit";
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    SetProcessDPIAware();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = probeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    const int count = argc > 8 ? _wtoi(argv[8]) : 0;
    HWND win = nullptr;
    for (int i = 0; i < std::max(count, 1); ++i) {
        const std::wstring cls = count ? argv[2] + std::to_wstring(i) : std::wstring(argv[2]);
        const std::wstring title = count ? argv[3] + std::to_wstring(i) : std::wstring(argv[3]);
        wc.lpszClassName = cls.c_str();
        RegisterClassExW(&wc);
        HWND w = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, _wtoi(argv[4]) + i * 3,
                                 _wtoi(argv[5]) + i * 2, _wtoi(argv[6]), _wtoi(argv[7]), nullptr, nullptr, wc.hInstance,
                                 nullptr);
        if (!w) return 3;
        if (!win) win = w;
    }
    SetTimer(win, kFlagTimer, 20, nullptr);
    logPlace(win);
    logLine("READY", 0, 0, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::fclose(logFile);
    return 0;
}

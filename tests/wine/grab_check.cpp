// The Windows backend's capture for picture waits (win32::ScreenGrab), for the
// Wine tests and the bench:
//   orvane_grab_check.exe X Y            shows a 64x48 window painted with a
//                                        known pattern at (X, Y), grabs it and
//                                        prints "match" or where it differs
//   orvane_grab_check.exe X Y COUNT      also "<w>x<h> <p50> <p99> ms" for COUNT
//                                        grabs of the whole screen and of 400x300
//   orvane_grab_check.exe X Y show MS    shows the window MS milliseconds after
//                                        it started ("shown"), then prints the
//                                        first left click it gets ("click X Y",
//                                        window pixels) and ends (15 s at most)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/grab.h"

namespace {

constexpr int W = 64, H = 48;

uint32_t patternAt(int x, int y) { return ((x * 37) & 0xFF) << 16 | ((y * 11) & 0xFF) << 8 | ((x ^ y) & 0xFF); }

LRESULT CALLBACK paint(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_LBUTTONDOWN) {
        std::printf("click %d %d\n", static_cast<int>(static_cast<short>(LOWORD(lp))),
                    static_cast<int>(static_cast<short>(HIWORD(lp))));
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    if (msg != WM_PAINT) return DefWindowProcW(w, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    std::vector<uint32_t> pixels(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) pixels[y * W + x] = patternAt(x, y);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = W;
    info.bmiHeader.biHeight = -H;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, W, H, 0, 0, 0, H, pixels.data(), &info, DIB_RGB_COLORS);
    EndPaint(w, &ps);
    return 0;
}

// Where the grab differs from the pattern, or -1.
int firstDifference(const orvane::vision::Image& im) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = im.row(y) + x * 4;
            const uint32_t want = patternAt(x, y);
            if (p[0] != (want & 0xFF) || p[1] != ((want >> 8) & 0xFF) || p[2] != ((want >> 16) & 0xFF))
                return y * W + x;
        }
    return -1;
}

void time(orvane::win32::ScreenGrab& grab, int w, int h, int count) {
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        (void)grab.grab(0, 0, w, h);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%dx%d %.2f %.2f ms\n", w, h, ms[ms.size() / 2], ms[ms.size() * 99 / 100]);
}

}  // namespace

// The window appears after `delay` ms; the first click on it ends the wait.
int showAndWaitForClick(HWND window, int delay) {
    Sleep(static_cast<DWORD>(delay));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    std::printf("shown\n");
    std::fflush(stdout);
    SetTimer(nullptr, 0, 15000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) return 1;
        DispatchMessageW(&msg);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const bool show = argc > 4 && std::string(argv[3]) == "show";
    WNDCLASSW wc{};
    wc.lpfnWndProc = paint;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvaneGrabCheck";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"grab check",
                                  WS_POPUP | (show ? 0 : WS_VISIBLE), x, y, W, H, nullptr, nullptr, wc.hInstance,
                                  nullptr);
    if (!window) return 3;
    if (show) return showAndWaitForClick(window, std::atoi(argv[4]));
    orvane::win32::ScreenGrab grab;
    int difference = 0;
    // The window shows once the X server has drawn it: look until it does.
    for (int tries = 0; tries < 200 && difference != -1; ++tries) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        auto im = grab.grab(x, y, W, H);
        if (!im) {
            std::printf("error %s\n", im.error().message().c_str());
            return 1;
        }
        difference = firstDifference(im.value());
        if (difference != -1) Sleep(10);
    }
    if (difference == -1) std::printf("match\n");
    else std::printf("differs at (%d, %d)\n", difference % W, difference / W);
    if (argc > 3) {
        const int count = std::max(1, std::atoi(argv[3]));
        time(grab, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), count);
        time(grab, 400, 300, count);
    }
    DestroyWindow(window);
    return difference == -1 ? 0 : 1;
}

// "Another program" that types through SendInput, as a VNC server or a key
// remapper does, for the Wine tests: presses and releases each virtual-key
// code given in hex on its command line, in order, with dwExtraInfo 0 or the
// value after "--extra" (hex), and exits 0 when SendInput took every event.
#include <windows.h>

#include <cwchar>

namespace {

bool press(WORD vk, ULONG_PTR extra) {
    INPUT inputs[2] = {};
    for (INPUT& in : inputs) {
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwExtraInfo = extra;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ULONG_PTR extra = 0;
    int first = 1;
    if (argc > 2 && std::wcscmp(argv[1], L"--extra") == 0) {
        extra = static_cast<ULONG_PTR>(std::wcstoull(argv[2], nullptr, 16));
        first = 3;
    }
    if (first >= argc) return 2;
    for (int i = first; i < argc; ++i)
        if (!press(static_cast<WORD>(std::wcstoul(argv[i], nullptr, 16)), extra)) return 1;
    return 0;
}

// "Another program" that holds a global key, for the Wine tests: registers
// the virtual-key code given in hex on its command line (no modifiers),
// prints "held" or "refused", and keeps the key until its standard input
// closes or a line arrives.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const auto vk = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 16));
    const bool held = RegisterHotKey(nullptr, 1, MOD_NOREPEAT, vk) != 0;
    std::printf("%s\n", held ? "held" : "refused");
    std::fflush(stdout);
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    if (held) UnregisterHotKey(nullptr, 1);
    return held ? 0 : 1;
}

// One screen pixel read the two ways the Windows backend can (GetPixel on the
// screen's device context, a 1x1 BitBlt into a memory bitmap), for the Wine
// tests and the bench:
//   orvane_pixel_check.exe X Y          prints "getpixel #rrggbb bitblt #rrggbb"
//   orvane_pixel_check.exe X Y COUNT    also "<way> <p50> <p99> <mean> us" per way,
//                                       COUNT reads each, and the processor time
//                                       they took as "<way> cpu <us per read>"
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/win32/pixel.h"

namespace {

using namespace orvane;
using Read = Result<uint32_t> (*)(int32_t, int32_t);

void printColor(const char* way, const Result<uint32_t>& c) {
    if (!c) {
        std::printf("%s error(%s) ", way, c.error().message().c_str());
        return;
    }
    std::printf("%s #%02x%02x%02x ", way, *c & 0xFF, (*c >> 8) & 0xFF, (*c >> 16) & 0xFF);
}

double threadCpuUs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto us = [](FILETIME f) { return (double(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 10.0; };
    return us(kernel) + us(user);
}

void time(const char* way, Read read, int32_t x, int32_t y, int count) {
    std::vector<double> us;
    const double cpu0 = threadCpuUs();
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        (void)read(x, y);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    const double cpu = (threadCpuUs() - cpu0) / count;
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    std::printf("%s %.1f %.1f %.1f us\n%s cpu %.1f\n", way, us[us.size() / 2], us[us.size() * 99 / 100],
                sum / count, way, cpu);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int32_t x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    printColor("getpixel", win32::pixelByGetPixel(x, y));
    printColor("bitblt", win32::pixelByBitBlt(x, y));
    std::printf("\n");
    if (argc > 3) {
        const int count = std::max(1, std::atoi(argv[3]));
        time("getpixel", win32::pixelByGetPixel, x, y, count);
        time("bitblt", win32::pixelByBitBlt, x, y, count);
    }
    return 0;
}

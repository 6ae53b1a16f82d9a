// The PNG decode of a step's picture on any bytes: a refusal or a picture
// within the limits, never a crash or an allocation the limits do not bound;
// a picture that decodes writes and reads back to the same colours.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/vision/png.h"

using namespace orvane::vision;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto picture = DecodePng(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!picture) return 0;
    const Image& im = picture.value();
    if (im.Width < 1 || im.Height < 1 || im.Width > MaxPictureSide || im.Height > MaxPictureSide) std::abort();
    auto png = EncodePng(im.view());
    if (!png) std::abort();
    auto again = DecodePng(png.value());
    if (!again || again.value().Width != im.Width || again.value().Height != im.Height) std::abort();
    for (size_t i = 0; i < im.Pixels.size(); ++i)
        if (i % 4 != 3 && again.value().Pixels[i] != im.Pixels[i]) std::abort();
    return 0;
}

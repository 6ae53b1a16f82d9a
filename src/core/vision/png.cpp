#include "core/vision/png.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <spng.h>

namespace orvane::vision {
namespace {

struct CtxFree {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

// Text chunks, profiles and the like are not needed, but a file may carry
// them: each is held to this, and all of them together to twice that.
constexpr size_t ChunkLimit = MaxPictureBytes;

Error damaged() { return Error("그림을 읽을 수 없어요 (PNG가 아니거나 손상된 파일이에요)"); }

}  // namespace

Result<Image> DecodePng(std::string_view png) {
    if (png.size() > MaxPictureBytes) return Error("그림 파일이 너무 커요 (최대 128KB)");
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return Error("그림을 읽을 메모리가 부족해요");
    spng_set_image_limits(ctx.get(), MaxPictureSide, MaxPictureSide);
    spng_set_chunk_limits(ctx.get(), ChunkLimit, 2 * ChunkLimit);
    if (spng_set_png_buffer(ctx.get(), png.data(), png.size())) return damaged();
    spng_ihdr ihdr{};
    if (const int err = spng_get_ihdr(ctx.get(), &ihdr)) {
        if (err == SPNG_EWIDTH || err == SPNG_EHEIGHT || err == SPNG_EUSER_WIDTH || err == SPNG_EUSER_HEIGHT)
            return Error("그림이 너무 커요 (최대 512×512 픽셀)");
        return damaged();
    }
    if (ihdr.width > MaxPictureSide || ihdr.height > MaxPictureSide)
        return Error("그림이 너무 커요 (최대 512×512 픽셀)");
    size_t size = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) || size != size_t{ihdr.width} * ihdr.height * 4)
        return damaged();
    Image out(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
    if (spng_decode_image(ctx.get(), out.Pixels.data(), out.Pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        return damaged();
    for (size_t i = 0; i < out.Pixels.size(); i += 4) std::swap(out.Pixels[i], out.Pixels[i + 2]);
    return out;
}

Result<std::string> EncodePng(ImageView v) {
    if (v.empty()) return Error("빈 그림은 저장할 수 없어요");
    std::vector<uint8_t> rgb(static_cast<size_t>(v.Width) * v.Height * 3);
    for (int y = 0; y < v.Height; ++y) {
        const uint8_t* p = v.row(y);
        uint8_t* d = rgb.data() + static_cast<size_t>(y) * v.Width * 3;
        for (int x = 0; x < v.Width; ++x, p += BytesPerPixel, d += 3) d[0] = p[2], d[1] = p[1], d[2] = p[0];
    }
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return Error("그림을 저장할 메모리가 부족해요");
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(v.Width);
    ihdr.height = static_cast<uint32_t>(v.Height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    if (spng_set_ihdr(ctx.get(), &ihdr) ||
        spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        return Error("그림을 PNG로 저장하지 못했어요");
    size_t len = 0;
    int err = 0;
    std::unique_ptr<void, void (*)(void*)> buf(spng_get_png_buffer(ctx.get(), &len, &err), std::free);
    if (!buf || err) return Error("그림을 PNG로 저장하지 못했어요");
    return std::string(static_cast<const char*>(buf.get()), len);
}

}  // namespace orvane::vision

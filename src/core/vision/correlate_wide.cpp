#include <cstring>

#include "core/vision/correlate.h"

namespace orvane::vision {
namespace {

typedef float Wide __attribute__((vector_size(32)));
constexpr int Chunk = 32;  // places of a row computed together: four registers of eight

__attribute__((target("avx2,fma"))) inline Wide load(const float* p) {
    Wide v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Four independent sums per row of places: one fused multiply-add waits on
// the one before it in its own sum only.
struct Sums {
    Wide a0, a1, a2, a3;
};

__attribute__((target("avx2,fma"))) inline void add(const Plane& image, const Plane& t, int x0, int y, Sums& s) {
    for (int ty = 0; ty < t.Height; ++ty) {
        const float* r = image.row(y + ty) + x0;
        const float* tr = t.row(ty);
        for (int tx = 0; tx < t.Width; ++tx) {
            const float w = tr[tx];
            const Wide tw = {w, w, w, w, w, w, w, w};
            s.a0 += tw * load(r + tx);
            s.a1 += tw * load(r + tx + 8);
            s.a2 += tw * load(r + tx + 16);
            s.a3 += tw * load(r + tx + 24);
        }
    }
}

__attribute__((target("avx2,fma"))) void wide(const SplitPlane& image, const SplitPlane& t, ScoreMap& out) {
    out.Width = out.Height = 0;
    if (t.Width <= 0 || t.Height <= 0 || t.Width > image.Width || t.Height > image.Height) return;
    out.Width = (image.Width - t.Width) / 2 + 1;
    out.Height = (image.Height - t.Height) / 2 + 1;
    out.Stride = (static_cast<size_t>(out.Width) + Chunk - 1) / Chunk * Chunk;
    out.Values.resize(out.Stride * out.Height);
    for (int y = 0; y < out.Height; ++y)
        for (int x0 = 0; x0 < out.Width; x0 += Chunk) {
            Sums s{};
            add(image.Even, t.Even, x0, 2 * y, s);
            add(image.Odd, t.Odd, x0, 2 * y, s);
            float* o = out.row(y) + x0;
            std::memcpy(o, &s.a0, sizeof s.a0);
            std::memcpy(o + 8, &s.a1, sizeof s.a1);
            std::memcpy(o + 16, &s.a2, sizeof s.a2);
            std::memcpy(o + 24, &s.a3, sizeof s.a3);
        }
}

}  // namespace

static_assert(Plane::Margin >= Chunk, "a chunk reads up to Chunk - 1 values past a row's last place");

CorrelateFn WideCorrelate() {
    static const CorrelateFn fn =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &wide : nullptr;
    return fn;
}

}  // namespace orvane::vision

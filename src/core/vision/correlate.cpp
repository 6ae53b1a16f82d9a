#include "core/vision/correlate.h"

#include <cstring>

namespace orvane::vision {
namespace {

// Four floats in one register on every x86-64 (SSE2) and ARM64 machine;
// the compiler's vector extension keeps the loop free of intrinsics.
typedef float Lanes __attribute__((vector_size(16)));
constexpr int Chunk = 16;  // places computed together, in four registers

Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct Sums {
    Lanes a0 = {}, a1 = {}, a2 = {}, a3 = {};

    // Sixteen neighbouring places of one row against one plane of the
    // template: the sums stay in registers while the template goes by.
    void add(const Plane& image, const Plane& t, int x0, int y) {
        for (int ty = 0; ty < t.Height; ++ty) {
            const float* r = image.row(y + ty) + x0;
            const float* tr = t.row(ty);
            for (int tx = 0; tx < t.Width; ++tx) {
                const float w = tr[tx];
                const Lanes tw = {w, w, w, w};
                a0 += tw * load(r + tx);
                a1 += tw * load(r + tx + 4);
                a2 += tw * load(r + tx + 8);
                a3 += tw * load(r + tx + 12);
            }
        }
    }
    void store(float* out) const {
        std::memcpy(out, &a0, sizeof a0);
        std::memcpy(out + 4, &a1, sizeof a1);
        std::memcpy(out + 8, &a2, sizeof a2);
        std::memcpy(out + 12, &a3, sizeof a3);
    }
};

}  // namespace

static_assert(Plane::Margin >= Chunk, "a chunk reads up to Chunk - 1 values past a row's last place");

void Split(const Plane& p, SplitPlane& out) {
    out.Width = p.Width;
    out.Height = p.Height;
    out.Even.reset((p.Width + 1) / 2, p.Height);
    out.Odd.reset(p.Width / 2, p.Height);
    for (int y = 0; y < p.Height; ++y) {
        const float* src = p.row(y);
        float* even = out.Even.row(y);
        float* odd = out.Odd.row(y);
        for (int x = 0; x + 1 < p.Width; x += 2) {
            even[x / 2] = src[x];
            odd[x / 2] = src[x + 1];
        }
        if (p.Width % 2) even[p.Width / 2] = src[p.Width - 1];
    }
}

void CorrelateEveryOther(const SplitPlane& image, const SplitPlane& t, ScoreMap& out) {
    if (const auto wide = WideCorrelate()) return wide(image, t, out);
    out.Width = out.Height = 0;
    if (t.Width <= 0 || t.Height <= 0 || t.Width > image.Width || t.Height > image.Height) return;
    out.Width = (image.Width - t.Width) / 2 + 1;
    out.Height = (image.Height - t.Height) / 2 + 1;
    out.Stride = (static_cast<size_t>(out.Width) + Chunk - 1) / Chunk * Chunk;
    out.Values.resize(out.Stride * out.Height);
    for (int y = 0; y < out.Height; ++y)
        for (int x0 = 0; x0 < out.Width; x0 += Chunk) {
            // Even columns of the template meet even columns of the image
            // at an even place, odd meet odd.
            Sums s;
            s.add(image.Even, t.Even, x0, 2 * y);
            s.add(image.Odd, t.Odd, x0, 2 * y);
            s.store(out.row(y) + x0);
        }
}

}  // namespace orvane::vision

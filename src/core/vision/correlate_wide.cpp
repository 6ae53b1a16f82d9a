#include <immintrin.h>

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

// Two rows of places at once, y and y + 2 of the image: each image row is
// read once for both, which the loads (not the multiply-adds) were the
// bound of. Each sum still adds its products in the same order as add(),
// so the scores are the same to the bit.
__attribute__((target("avx2,fma"))) inline void addTwo(const Plane& image, const Plane& t, int x0, int y, Sums& s,
                                                       Sums& u) {
    for (int k = 0; k < t.Height + 2; ++k) {
        const float* r = image.row(y + k) + x0;
        const float* ts = k < t.Height ? t.row(k) : nullptr;
        const float* tu = k >= 2 ? t.row(k - 2) : nullptr;
        for (int tx = 0; tx < t.Width; ++tx) {
            const Wide r0 = load(r + tx), r1 = load(r + tx + 8), r2 = load(r + tx + 16), r3 = load(r + tx + 24);
            if (ts) {
                const float w = ts[tx];
                const Wide tw = {w, w, w, w, w, w, w, w};
                s.a0 += tw * r0, s.a1 += tw * r1, s.a2 += tw * r2, s.a3 += tw * r3;
            }
            if (tu) {
                const float w = tu[tx];
                const Wide tw = {w, w, w, w, w, w, w, w};
                u.a0 += tw * r0, u.a1 += tw * r1, u.a2 += tw * r2, u.a3 += tw * r3;
            }
        }
    }
}

__attribute__((target("avx2,fma"))) inline void put(float* o, const Sums& s) {
    std::memcpy(o, &s.a0, sizeof s.a0);
    std::memcpy(o + 8, &s.a1, sizeof s.a1);
    std::memcpy(o + 16, &s.a2, sizeof s.a2);
    std::memcpy(o + 24, &s.a3, sizeof s.a3);
}

__attribute__((target("avx2,fma"))) void wide(const SplitPlane& image, const SplitPlane& t, ScoreMap& out) {
    out.Width = out.Height = 0;
    if (t.Width <= 0 || t.Height <= 0 || t.Width > image.Width || t.Height > image.Height) return;
    out.Width = (image.Width - t.Width) / 2 + 1;
    out.Height = (image.Height - t.Height) / 2 + 1;
    out.Stride = (static_cast<size_t>(out.Width) + Chunk - 1) / Chunk * Chunk;
    out.Values.resize(out.Stride * out.Height);
    int y = 0;
    for (; y + 1 < out.Height; y += 2)
        for (int x0 = 0; x0 < out.Width; x0 += Chunk) {
            Sums s{}, u{};
            addTwo(image.Even, t.Even, x0, 2 * y, s, u);
            addTwo(image.Odd, t.Odd, x0, 2 * y, s, u);
            put(out.row(y) + x0, s);
            put(out.row(y + 1) + x0, u);
        }
    for (; y < out.Height; ++y)
        for (int x0 = 0; x0 < out.Width; x0 += Chunk) {
            Sums s{};
            add(image.Even, t.Even, x0, 2 * y, s);
            add(image.Odd, t.Odd, x0, 2 * y, s);
            put(out.row(y) + x0, s);
        }
}

typedef int32_t Ints __attribute__((vector_size(32)));

// Two pixels' four bytes widened to eight lanes: lane k is channel k % 4
// (the compiler widens a vector of bytes one byte at a time, hence the
// intrinsic).
__attribute__((target("avx2"))) inline Ints widen(const uint8_t* p) {
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    Ints out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// Four pixels a step in two sets of sums, so that no sum waits on the one
// before it; each lane adds at most 512 products of 255 * 255 per row.
__attribute__((target("avx2"))) void colourRow(const uint8_t* t, const uint8_t* f, int n, int32_t out[9]) {
    Ints c0 = {}, c1 = {}, s0 = {}, s1 = {}, q0 = {}, q1 = {};
    int x = 0;
    for (; x + 4 <= n; x += 4, t += 16, f += 16) {
        const Ints ta = widen(t), fa = widen(f), tb = widen(t + 8), fb = widen(f + 8);
        c0 += ta * fa, s0 += fa, q0 += fa * fa;
        c1 += tb * fb, s1 += fb, q1 += fb * fb;
    }
    const Ints c = c0 + c1, s = s0 + s1, q = q0 + q1;
    for (int ch = 0; ch < 3; ++ch) {
        out[ch] += c[ch] + c[ch + 4];
        out[3 + ch] += s[ch] + s[ch + 4];
        out[6 + ch] += q[ch] + q[ch + 4];
    }
    ColourRow(t, f, n - x, out);
}

}  // namespace

static_assert(Plane::Margin >= Chunk, "a chunk reads up to Chunk - 1 values past a row's last place");

CorrelateFn WideCorrelate() {
    static const CorrelateFn fn =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &wide : nullptr;
    return fn;
}

ColourRowFn WideColourRow() {
    static const ColourRowFn fn = __builtin_cpu_supports("avx2") ? &colourRow : nullptr;
    return fn;
}

}  // namespace orvane::vision

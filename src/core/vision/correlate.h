#pragma once
// The matcher's one hot loop: a template slid over a plane, at every other
// place in each direction (the first look needs no more: the places in
// between are followed up around the best ones).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/vision/plane.h"

namespace orvane::vision {

// A plane split into its even and its odd columns, so that a look at every
// other place reads both halves contiguously.
struct SplitPlane {
    Plane Even, Odd;
    int Width = 0, Height = 0;  // of the whole plane
};
void Split(const Plane& p, SplitPlane& out);

// A value for each place (2x, 2y) where `t` fits inside the image.
struct ScoreMap {
    int Width = 0;
    int Height = 0;
    size_t Stride = 0;
    std::vector<float> Values;

    float at(int x, int y) const { return Values[static_cast<size_t>(y) * Stride + x]; }
    float* row(int y) { return Values.data() + static_cast<size_t>(y) * Stride; }
};

// out(x, y) = the sum over the template of t(i, j) * image(2x + i, 2y + j).
void CorrelateEveryOther(const SplitPlane& image, const SplitPlane& t, ScoreMap& out);

// The same loop eight floats wide with fused multiply-adds, where the build
// has it (correlate_wide.cpp: x86-64 outside Windows, whose compiler cannot
// keep 32-byte values on its stack aligned) and the processor can run it;
// otherwise nullptr.
using CorrelateFn = void (*)(const SplitPlane&, const SplitPlane&, ScoreMap&);
CorrelateFn WideCorrelate();

// The colour score's sums over one row of `n` pixels (at most 2,048) of a
// template `t` and a frame `f`, both four bytes a pixel (the fourth unused):
// out[c] += t * f, out[3 + c] += f, out[6 + c] += f * f for each of the
// three channels c. Exact in integers, so every build scores alike.
using ColourRowFn = void (*)(const uint8_t* t, const uint8_t* f, int n, int32_t out[9]);
inline void ColourRow(const uint8_t* t, const uint8_t* f, int n, int32_t out[9]) {
    // Summed in locals: bytes may alias `out`, which would otherwise be
    // stored and read again at every pixel.
    int32_t rc[3] = {}, rs[3] = {}, rq[3] = {};
    for (int x = 0; x < n; ++x, t += 4, f += 4)
        for (int c = 0; c < 3; ++c) {
            rc[c] += t[c] * f[c];
            rs[c] += f[c];
            rq[c] += f[c] * f[c];
        }
    for (int c = 0; c < 3; ++c) out[c] += rc[c], out[3 + c] += rs[c], out[6 + c] += rq[c];
}

// The same eight lanes wide where the build and the processor have it
// (correlate_wide.cpp), otherwise nullptr.
ColourRowFn WideColourRow();

}  // namespace orvane::vision

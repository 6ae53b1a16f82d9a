/*
 * Cuts and scales four-byte pixel images. Crop copies nothing and returns a view into the same
 * pixels, while Resize builds a new image. Resize works one axis at a time: taps() lists the
 * source pixels and weights for each output index, a first pass narrows or widens the rows into
 * floats, and a second blends those rows into the output bytes.
 */
#include "core/vision/image.h"

#include <algorithm>
#include <cmath>

namespace orvane::vision {
namespace {

// For each output index along one axis, the source indices it reads and
// their weights (a triangle widened to the step when shrinking, so every
// source pixel counts), normalised to 1.
struct Taps {
    std::vector<int> First, Count;
    std::vector<float> Weights;  // Count[i] of them for each i, in order
};

// Both sizes must be above zero. From 4 to 2, index 0 has support 2 and centre 1, reads pixels 0
// to 3 with weights 0.75, 0.75, 0.25 and 0, and ends with 3/7, 3/7, 1/7 and 0. With equal sizes
// each index takes just its own pixel.
Taps taps(int from, int to) {
    Taps t;
    const double scale = static_cast<double>(to) / from;
    const double support = std::max(1.0, 1.0 / scale);
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) / scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(from - 1, static_cast<int>(std::ceil(centre + support)));
        const size_t start = t.Weights.size();
        double total = 0;
        for (int s = lo; s <= hi; ++s) {
            const double w = std::max(0.0, 1.0 - std::abs(s + 0.5 - centre) / support);
            t.Weights.push_back(static_cast<float>(w));
            total += w;
        }
        // At the borders the triangle is cut off, so dividing by what is left keeps edges from
        // darkening. The total is not zero, as some pixel centre lies within half a pixel of
        // `centre`.
        for (size_t k = start; k < t.Weights.size(); ++k) t.Weights[k] = static_cast<float>(t.Weights[k] / total);
        t.First.push_back(lo);
        t.Count.push_back(hi - lo + 1);
    }
    return t;
}

}  // namespace

// The part outside the view is cut away, not shifted: x = -10 with w = 30 leaves columns 0 to 19.
// The stride stays that of the source, whose pixels must outlive the result.
ImageView Crop(ImageView v, int x, int y, int w, int h) {
    const int x0 = std::clamp(x, 0, v.Width), y0 = std::clamp(y, 0, v.Height);
    const int x1 = std::clamp(x + std::max(w, 0), x0, v.Width);
    const int y1 = std::clamp(y + std::max(h, 0), y0, v.Height);
    if (x1 == x0 || y1 == y0) return {};
    return {v.row(y0) + static_cast<size_t>(x0) * BytesPerPixel, x1 - x0, y1 - y0, v.Stride};
}

Image Resize(ImageView v, int width, int height) {
    Image out(std::max(width, 0), std::max(height, 0));
    if (v.empty() || out.Width == 0 || out.Height == 0) return out;
    const Taps across = taps(v.Width, out.Width), down = taps(v.Height, out.Height);
    // Rows first, into floats of three channels, then columns.
    std::vector<float> rows(static_cast<size_t>(out.Width) * v.Height * 3);
    for (int y = 0; y < v.Height; ++y) {
        const uint8_t* src = v.row(y);
        float* dst = rows.data() + static_cast<size_t>(y) * out.Width * 3;
        // Runs on through the weights of the whole row and restarts for the next, since all rows
        // share them.
        size_t k = 0;
        for (int x = 0; x < out.Width; ++x) {
            float c[3] = {0, 0, 0};
            for (int j = 0; j < across.Count[x]; ++j, ++k) {
                const uint8_t* p = src + static_cast<size_t>(across.First[x] + j) * BytesPerPixel;
                for (int ch = 0; ch < 3; ++ch) c[ch] += across.Weights[k] * p[ch];
            }
            // Kept unrounded, so that rounding happens once, in the second pass.
            for (int ch = 0; ch < 3; ++ch) dst[x * 3 + ch] = c[ch];
        }
    }
    size_t k = 0;
    for (int y = 0; y < out.Height; ++y) {
        uint8_t* dst = out.row(y);
        for (int x = 0; x < out.Width; ++x) {
            float c[3] = {0, 0, 0};
            for (int j = 0; j < down.Count[y]; ++j) {
                const float* p = rows.data() + (static_cast<size_t>(down.First[y] + j) * out.Width + x) * 3;
                for (int ch = 0; ch < 3; ++ch) c[ch] += down.Weights[k + j] * p[ch];
            }
            // Adding 0.5 before the cast rounds to nearest: 127.6 becomes 128. The clamp keeps
            // 255.5 at 255.
            for (int ch = 0; ch < 3; ++ch)
                dst[x * BytesPerPixel + ch] = static_cast<uint8_t>(std::clamp(c[ch] + 0.5f, 0.0f, 255.0f));
            dst[x * BytesPerPixel + 3] = 255;
        }
        // Moves on only after a full output row, because all its columns use the same weights.
        k += down.Count[y];
    }
    return out;
}

}  // namespace orvane::vision

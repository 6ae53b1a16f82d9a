#pragma once
// Grey planes of a picture at half, quarter and eighth size: where the
// matcher looks first, because a search there costs a fraction of one at
// full size and the picture's shape survives the shrinking.
#include <cstddef>
#include <vector>

#include "core/vision/image.h"

namespace orvane::vision {

// Rows of floats with a margin after each, so that a loop may read a few
// values past a row's end without a check.
struct Plane {
    static constexpr int Margin = 32;

    int Width = 0;
    int Height = 0;
    size_t Stride = 0;  // floats from one row to the next
    std::vector<float> Values;

    void reset(int width, int height);
    float* row(int y) { return Values.data() + static_cast<size_t>(y) * Stride; }
    const float* row(int y) const { return Values.data() + static_cast<size_t>(y) * Stride; }
};

// Of a plane's values: their mean, count and the energy (sum of squares)
// of their difference from the mean.
struct GreyStats {
    double Mean = 0, Energy = 0, N = 0;
};
// Takes the mean off every value of `p`.
GreyStats Centre(Plane& p);

// Grey of one pixel: (blue + 2 green + red) / 4.
void Grey(ImageView src, Plane& out);
// Each value the grey of a 2x2 block of `src` (a trailing odd row or
// column is left out).
void GreyHalf(ImageView src, Plane& out);
// Each value the mean of a 2x2 block of `src`.
void Half(const Plane& src, Plane& out);

// Each value a weighted mean of its 3x3 neighbourhood (1 2 1 each way; the
// edge repeated outward). A look at every other place needs it: at a place
// one off, fine strokes no longer line up, but their blurred versions still
// overlap.
void Smooth(const Plane& src, Plane& out);

// Sums of the values and of their squares over any rectangle in constant
// time.
class Integral {
public:
    void build(const Plane& p);
    // Over the w x h rectangle whose top-left is (x, y).
    double sum(int x, int y, int w, int h) const { return box(sums_, x, y, w, h); }
    double squares(int x, int y, int w, int h) const { return box(squares_, x, y, w, h); }

private:
    double box(const std::vector<double>& t, int x, int y, int w, int h) const {
        const size_t top = static_cast<size_t>(y) * cols_, bottom = static_cast<size_t>(y + h) * cols_;
        return t[bottom + x + w] - t[bottom + x] - t[top + x + w] + t[top + x];
    }

    size_t cols_ = 0;
    std::vector<double> sums_, squares_;
};

}  // namespace orvane::vision

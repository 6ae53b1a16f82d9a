/*
 * Turns a frame or template into the float planes that coarse matching works on. Grey or GreyHalf
 * makes the first plane from pixels, Half shrinks it level by level, and Smooth blurs the level
 * searched first. Template planes then go through Centre, while the frame's smoothed plane feeds
 * Integral so that window sums come cheaply. Each output plane is reset before it is filled, so
 * source and output must be different objects.
 */
#include "core/vision/plane.h"

#include <algorithm>

namespace orvane::vision {

// Negative sizes become 0. Stride already includes one margin per row, and the extra Margin at the
// end lengthens the readable tail after the last row.
void Plane::reset(int width, int height) {
    Width = std::max(width, 0);
    Height = std::max(height, 0);
    Stride = static_cast<size_t>(Width) + Margin;
    // assign, not resize: the margins must read as zeros on every reuse.
    Values.assign(Stride * Height + Margin, 0.0f);
}

void Grey(ImageView src, Plane& out) {
    out.reset(src.Width, src.Height);
    for (int y = 0; y < out.Height; ++y) {
        const uint8_t* p = src.row(y);
        float* dst = out.row(y);
        for (int x = 0; x < out.Width; ++x, p += BytesPerPixel)
            dst[x] = static_cast<float>(p[0] + 2 * p[1] + p[2]) * 0.25f;
    }
}

void GreyHalf(ImageView src, Plane& out) {
    out.reset(src.Width / 2, src.Height / 2);
    for (int y = 0; y < out.Height; ++y) {
        const uint8_t* a = src.row(2 * y);
        const uint8_t* b = src.row(2 * y + 1);
        float* dst = out.row(y);
        for (int x = 0; x < out.Width; ++x, a += 2 * BytesPerPixel, b += 2 * BytesPerPixel) {
            // Four pixels with weights adding up to 4 give the divisor 16, which keeps the 0-255
            // scale of Grey: four pixels of blue 10, green 20, red 30 give (40 + 160 + 120) / 16 =
            // 20.
            const int blue = a[0] + a[4] + b[0] + b[4];
            const int green = a[1] + a[5] + b[1] + b[5];
            const int red = a[2] + a[6] + b[2] + b[6];
            dst[x] = static_cast<float>(blue + 2 * green + red) * (1.0f / 16);
        }
    }
}

void Half(const Plane& src, Plane& out) {
    out.reset(src.Width / 2, src.Height / 2);
    for (int y = 0; y < out.Height; ++y) {
        const float* a = src.row(2 * y);
        const float* b = src.row(2 * y + 1);
        float* dst = out.row(y);
        for (int x = 0; x < out.Width; ++x)
            dst[x] = (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) * 0.25f;
    }
}

GreyStats Centre(Plane& p) {
    GreyStats st;
    double total = 0;
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x) total += p.row(y)[x];
    st.N = static_cast<double>(p.Width) * p.Height;
    st.Mean = st.N > 0 ? total / st.N : 0;
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x) {
            // Energy is summed from the rounded floats actually stored, so it matches what later
            // correlations read. Values 1 and 3 become -1 and 1, with energy 2.
            float& v = p.row(y)[x];
            v = static_cast<float>(v - st.Mean);
            st.Energy += static_cast<double>(v) * v;
        }
    return st;
}

void Smooth(const Plane& src, Plane& out) {
    out.reset(src.Width, src.Height);
    if (src.Width == 0 || src.Height == 0) return;
    std::vector<float> across(src.Width);
    for (int y = 0; y < src.Height; ++y) {
        const float* up = src.row(std::max(y - 1, 0));
        const float* mid = src.row(y);
        const float* down = src.row(std::min(y + 1, src.Height - 1));
        // The blur is done down the columns first, then along the row, so the centre weighs 4/16
        // and a corner 1/16.
        for (int x = 0; x < src.Width; ++x) across[x] = (up[x] + 2 * mid[x] + down[x]) * 0.25f;
        float* dst = out.row(y);
        for (int x = 0; x < src.Width; ++x) {
            const float left = across[std::max(x - 1, 0)], right = across[std::min(x + 1, src.Width - 1)];
            dst[x] = (left + 2 * across[x] + right) * 0.25f;
        }
    }
}

void Integral::build(const Plane& p) {
    cols_ = static_cast<size_t>(p.Width) + 1;
    // One extra row and column of zeros lets a box touching the top or left edge be read without a
    // special case.
    sums_.assign(cols_ * (p.Height + 1), 0.0);
    squares_.assign(cols_ * (p.Height + 1), 0.0);
    for (int y = 0; y < p.Height; ++y) {
        const float* v = p.row(y);
        double s = 0, q = 0;
        const size_t above = static_cast<size_t>(y) * cols_, here = above + cols_;
        for (int x = 0; x < p.Width; ++x) {
            s += v[x];
            q += static_cast<double>(v[x]) * v[x];
            // Running row sum plus the entry above: for rows 1 2 and 3 4 the last entry is 3 + 7 =
            // 10.
            sums_[here + x + 1] = sums_[above + x + 1] + s;
            squares_[here + x + 1] = squares_[above + x + 1] + q;
        }
    }
}

}  // namespace orvane::vision

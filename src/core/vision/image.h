#pragma once
// Pictures as the matcher sees them: 32 bits a pixel, bytes blue, green, red
// and a fourth the matcher ignores (what X11's ZPixmap and a 32-bit GDI
// section hold on a little-endian machine, so captures need no conversion).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::vision {

inline constexpr int BytesPerPixel = 4;

// A rectangle of pixels somebody else owns.
struct ImageView {
    const uint8_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    size_t Stride = 0;  // bytes from one row to the next

    const uint8_t* row(int y) const { return Pixels + static_cast<size_t>(y) * Stride; }
    bool empty() const { return Width <= 0 || Height <= 0; }
};

struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;  // rows of Width * BytesPerPixel bytes, no gaps

    Image() = default;
    Image(int width, int height)
        : Width(width), Height(height), Pixels(static_cast<size_t>(width) * height * BytesPerPixel) {}

    uint8_t* row(int y) { return Pixels.data() + static_cast<size_t>(y) * Width * BytesPerPixel; }
    const uint8_t* row(int y) const { return Pixels.data() + static_cast<size_t>(y) * Width * BytesPerPixel; }
    ImageView view() const {
        return {Pixels.data(), Width, Height, static_cast<size_t>(Width) * BytesPerPixel};
    }
};

// The part of `v` inside the rectangle, clipped to `v`; empty when they do
// not meet.
ImageView Crop(ImageView v, int x, int y, int w, int h);

// `v` drawn at a new size: each output pixel is the area-weighted mean of
// the source pixels it covers when shrinking, a bilinear blend when growing.
Image Resize(ImageView v, int width, int height);

}  // namespace orvane::vision

/*
 * Reads single pixels by fetching a one-by-one image and rearranging its bits into a colour value.
 * PixelReader owns a connection and holds its lock for the whole read, while readPixelOf leaves
 * locking to its caller.
 */
#include "platform/x11/pixel.h"

#include "platform/x11/xlib.h"

#include "platform/x11/translate.h"

namespace orvane::x11 {

Result<uint32_t> readPixelOf(Display* d, Drawable drawable, int32_t x, int32_t y) {
    // A point outside the drawable is refused with BadMatch; the error
    // handler drops it and the call returns nothing.
    XImage* image = XGetImage(d, drawable, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return Error("the X server could not read the screen at (" + std::to_string(x) + ", " +
                     std::to_string(y) + ")");
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The masks tell where each colour sits: with red_mask 0xFF0000, pixel 0x112233 has red 0x11
    // and comes back as 0x332211.
    const Visual* v = DefaultVisual(d, DefaultScreen(d));
    return colorRefOf(pixel, v->red_mask, v->green_mask, v->blue_mask);
}

Result<std::unique_ptr<PixelReader>> PixelReader::open(const std::string& displayName) {
    UniqueDisplay d(XOpenDisplay(displayName.c_str()));
    if (!d) return Error("cannot open display " + displayName);
    return std::unique_ptr<PixelReader>(new PixelReader(std::move(d)));
}

Result<uint32_t> PixelReader::read(int32_t x, int32_t y) {
    std::lock_guard lock(m_);
    return readPixelOf(d_.get(), DefaultRootWindow(d_.get()), x, y);
}

}  // namespace orvane::x11

/*
 * Copies a rectangle of pixels from a device context into a picture, by way of a 32-bit DIB
 * section whose memory can be read directly. One route keeps its memory DC and bitmap between
 * calls under a lock and rebuilds the bitmap when the size changes; the other makes and frees its
 * own each time. Both blit, flush GDI and only then copy the bits out, so the returned picture
 * does not depend on the bitmap.
 */
#include "platform/win32/grab.h"

#include <cstring>
#include <string>

#include "platform/win32/error_text.h"

namespace orvane::win32 {

// A DIB section of the grab's size, made again only when the size changes:
// a wait grabs the same area every few milliseconds.
Status ScreenGrab::prepare(HDC screen, int32_t w, int32_t h) {
    if (bitmap_ && w == w_ && h == h_) return std::nullopt;
    // The old bitmap must leave the DC before it is deleted. The zeroed size makes the next call
    // start over if a step below fails.
    selected_.reset();
    bitmap_.reset();
    bits_ = nullptr;
    w_ = h_ = 0;
    if (!dc_) dc_.reset(CreateCompatibleDC(screen));
    if (!dc_) return Error("CreateCompatibleDC: " + LastErrorText());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down: rows in reading order
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap_ || !bits) return Error("CreateDIBSection: " + LastErrorText());
    selected_ = std::make_unique<SelectedObject>(dc_.get(), bitmap_.get());
    bits_ = static_cast<const uint8_t*>(bits);
    w_ = w;
    h_ = h;
    return std::nullopt;
}

Result<vision::Image> ScreenGrab::grab(int32_t x, int32_t y, int32_t w, int32_t h) {
    // A negative height would also turn the bitmap bottom-up, since prepare negates it.
    if (w <= 0 || h <= 0) return Error("an empty rectangle of the screen");
    // Held until the pixels are copied, because another grab could overwrite or replace the shared
    // bitmap.
    std::lock_guard lock(m_);
    HDC screen = GetDC(nullptr);
    if (!screen) return Error("GetDC: " + LastErrorText());
    Status err = prepare(screen, w, h);
    if (!err && !BitBlt(dc_.get(), 0, 0, w, h, screen, x, y, SRCCOPY | CAPTUREBLT))
        err = Error("BitBlt (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + "x" +
                    std::to_string(h) + "): " + LastErrorText());
    // Runs on success and failure alike, after any error text has been taken from the last error.
    ReleaseDC(nullptr, screen);
    if (err) return *err;
    GdiFlush();  // the DIB's bits are current only after the batch is flushed
    vision::Image out(w, h);
    // Rows of 32-bit pixels have no padding, so a 3x2 grab is 24 bytes in a row and one copy is
    // enough.
    std::memcpy(out.Pixels.data(), bits_, out.Pixels.size());  // B, G, R, X: the picture's own order
    return out;
}

// Shares no state with ScreenGrab and takes no lock; the caller keeps `source` valid for the call.
Result<vision::Image> copyFrom(HDC source, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return Error("an empty rectangle of the screen");
    UniqueMemoryDc dc(CreateCompatibleDC(source));
    if (!dc) return Error("CreateCompatibleDC: " + LastErrorText());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return Error("CreateDIBSection: " + LastErrorText());
    // Declared last, so destroyed first: the bitmap leaves the DC, then is deleted, then the DC
    // goes.
    SelectedObject selected(dc.get(), bitmap.get());
    if (!BitBlt(dc.get(), 0, 0, w, h, source, x, y, SRCCOPY)) return Error("BitBlt: " + LastErrorText());
    GdiFlush();
    vision::Image out(w, h);
    std::memcpy(out.Pixels.data(), bits, out.Pixels.size());
    return out;
}

}  // namespace orvane::win32

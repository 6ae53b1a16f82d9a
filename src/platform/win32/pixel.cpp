/*
 * Reads screen colours as 0x00BBGGRR, either live from the screen's device context or from a copy
 * taken earlier. The live readers open and release that context on each call; ScreenCopy keeps its
 * own bitmap and memory context, so later reads do not touch the screen. Failures come back as an
 * Error, or as nullptr from ScreenCopy::take.
 */
#include "platform/win32/pixel.h"

#include <windows.h>

#include <string>

#include "platform/win32/error_text.h"
#include "platform/win32/handles.h"

namespace orvane::win32 {

namespace {

// GetDC(NULL) ... ReleaseDC: the whole screen's device context.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

Error unreadable(int32_t x, int32_t y, const std::string& why) {
    return Error("(" + std::to_string(x) + ", " + std::to_string(y) + "): " + why);
}

}  // namespace

Result<uint32_t> pixelByGetPixel(int32_t x, int32_t y) {
    ScreenDc screen;
    if (!screen.get()) return Error("GetDC: " + LastErrorText());
    const COLORREF c = GetPixel(screen.get(), x, y);
    // CLR_INVALID: outside the screen, or a desktop that cannot be read now.
    if (c == CLR_INVALID) return unreadable(x, y, "GetPixel: CLR_INVALID");
    return static_cast<uint32_t>(c);
}

Result<uint32_t> pixelByBitBlt(int32_t x, int32_t y) {
    ScreenDc screen;
    if (!screen.get()) return Error("GetDC: " + LastErrorText());
    UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    if (!memory) return Error("CreateCompatibleDC: " + LastErrorText());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // Declared after the memory context, so it is destroyed first; by then the inner scope has
    // already deselected it.
    UniqueGdiObject bitmap(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return Error("CreateDIBSection: " + LastErrorText());
    {
        SelectedObject selected(memory.get(), bitmap.get());
        if (!BitBlt(memory.get(), 0, 0, 1, 1, screen.get(), x, y, SRCCOPY))
            return unreadable(x, y, "BitBlt: " + LastErrorText());
        GdiFlush();  // the DIB's bits are current only after the batch is flushed
    }
    // One 32-bit pixel fills the whole row, so a single 4-byte read covers the bitmap. The memory
    // belongs to the bitmap, which is still alive here.
    const uint32_t bgrx = *static_cast<const uint32_t*>(bits);  // 0x00RRGGBB in memory order B,G,R,X
    // Swaps red and blue to match COLORREF: 0x00112233 gives 0x11 | 0x2200 | 0x330000 =
    // 0x00332211.
    return ((bgrx >> 16) & 0xFF) | (bgrx & 0xFF00) | ((bgrx & 0xFF) << 16);
}

std::unique_ptr<ScreenCopy> ScreenCopy::take(int32_t left, int32_t top, int32_t width, int32_t height) {
    ScreenDc screen;
    if (!screen.get()) return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<ScreenCopy> copy(new ScreenCopy(left, top));
    // Made from the screen's context, not the new memory one, whose default monochrome bitmap
    // would make this one monochrome too.
    copy->bitmap_.reset(CreateCompatibleBitmap(screen.get(), width, height));
    copy->dc_.reset(CreateCompatibleDC(screen.get()));
    if (!copy->bitmap_ || !copy->dc_) return nullptr;
    copy->selected_ = std::make_unique<SelectedObject>(copy->dc_.get(), copy->bitmap_.get());
    if (!BitBlt(copy->dc_.get(), 0, 0, width, height, screen.get(), left, top, SRCCOPY)) return nullptr;
    return copy;
}

Result<uint32_t> ScreenCopy::pixel(int32_t x, int32_t y) const {
    // Screen coordinates become copy coordinates: with left_ = -1920, x = -1900 reads column 20. A
    // point outside the copy gives CLR_INVALID, and the error names the screen point.
    const COLORREF c = GetPixel(dc_.get(), x - left_, y - top_);
    if (c == CLR_INVALID) return unreadable(x, y, "GetPixel: CLR_INVALID");
    return static_cast<uint32_t>(c);
}

}  // namespace orvane::win32

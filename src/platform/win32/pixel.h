#pragma once
// One pixel of the screen, two ways, from any thread. Both read the screen
// device context without CAPTUREBLT, which on Windows leaves layered windows
// out; under Wine the screen device context reads what the X server shows,
// layered windows included.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "core/result.h"
#include "platform/win32/handles.h"

namespace orvane::win32 {

// GetPixel on the screen's device context.
Result<uint32_t> pixelByGetPixel(int32_t x, int32_t y);

// A 1x1 BitBlt from the screen's device context into a 32-bit memory bitmap.
Result<uint32_t> pixelByBitBlt(int32_t x, int32_t y);

struct MemoryDcTraits {
    using Type = HDC;
    static Type none() { return nullptr; }
    static void close(Type h) { DeleteDC(h); }
};
using UniqueMemoryDc = Unique<MemoryDcTraits>;

// A copy of a part of the screen, taken before the overlay covers it: what
// a colour picked on the overlay is read from. Where layered windows show as
// opaque ones (Wine without a compositor) the screen itself would give the
// overlay's own colour.
class ScreenCopy {
public:
    // nullptr when the system refuses the bitmap.
    static std::unique_ptr<ScreenCopy> take(int32_t left, int32_t top, int32_t width, int32_t height);
    // The pixel at screen point (x, y), 0x00BBGGRR.
    Result<uint32_t> pixel(int32_t x, int32_t y) const;
    // The memory DC holding the copy, and the screen point its (0, 0) shows.
    HDC dc() const { return dc_.get(); }
    int32_t left() const { return left_; }
    int32_t top() const { return top_; }

private:
    ScreenCopy(int32_t left, int32_t top) : left_(left), top_(top) {}

    int32_t left_, top_;
    UniqueGdiObject bitmap_;
    UniqueMemoryDc dc_;
    std::unique_ptr<SelectedObject> selected_;  // first to go: the bitmap leaves the DC
};

}  // namespace orvane::win32

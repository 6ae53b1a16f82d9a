#pragma once
// A rectangle of the screen as pixels, for a picture wait, from any thread:
// a BitBlt from the screen's device context into a 32-bit top-down DIB
// section kept for the next grab of the same size. CAPTUREBLT takes layered
// windows in, as the user sees them. Grabs are serialised by a lock nothing
// else takes.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/result.h"
#include "core/vision/image.h"
#include "platform/win32/handles.h"
#include "platform/win32/pixel.h"

namespace orvane::win32 {

// w x h pixels of `source` from (x, y) (its own coordinates) into a new
// 32-bit DIB section, as a picture.
Result<vision::Image> copyFrom(HDC source, int32_t x, int32_t y, int32_t w, int32_t h);

class ScreenGrab {
public:
    // The screen's w x h pixels from (x, y), in virtual-screen coordinates.
    Result<vision::Image> grab(int32_t x, int32_t y, int32_t w, int32_t h);

private:
    Status prepare(HDC screen, int32_t w, int32_t h);

    std::mutex m_;
    UniqueMemoryDc dc_;
    UniqueGdiObject bitmap_;
    std::unique_ptr<SelectedObject> selected_;  // first to go: the bitmap leaves the DC
    const uint8_t* bits_ = nullptr;
    int32_t w_ = 0, h_ = 0;
};

}  // namespace orvane::win32

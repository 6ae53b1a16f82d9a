#pragma once
// One pixel of the screen at a time, on a connection of its own: a run
// samples from its playback thread and the pre-run check from an HTTP worker,
// and neither may touch the UI thread's connection or wait behind it. Reads
// are serialised by a lock nothing else takes.
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"
#include "platform/x11/xhandle.h"

namespace orvane::x11 {

// One pixel of `drawable` (a window or a pixmap of the default visual's
// depth) on the caller's connection, as 0x00BBGGRR: a 1x1 XGetImage.
Result<uint32_t> readPixelOf(Display* d, Drawable drawable, int32_t x, int32_t y);

class PixelReader {
public:
    static Result<std::unique_ptr<PixelReader>> open(const std::string& displayName);

    // The root window's pixel at (x, y): what the screen shows there.
    Result<uint32_t> read(int32_t x, int32_t y);

private:
    explicit PixelReader(UniqueDisplay d) : d_(std::move(d)) {}

    std::mutex m_;
    UniqueDisplay d_;
};

}  // namespace orvane::x11

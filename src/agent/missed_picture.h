#pragma once
// What a picture wait that timed out last saw in its area, for the page to
// show beside the template: the capture made small at the time-out (at most
// maxMissedSide either way) and written as PNG only when the page asks.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"
#include "core/vision/image.h"

namespace orvane::agent {

inline constexpr int maxMissedSide = 512;

class MissedPicture {
public:
    // The frame of step `step` (from 1), grabbed of the area whose top-left
    // corner is (x, y) as the step names places, shrunk to fit maxMissedSide.
    MissedPicture(int64_t step, vision::Image frame, int64_t x, int64_t y);

    int64_t step() const { return step_; }
    int64_t x() const { return x_; }
    int64_t y() const { return y_; }
    int64_t width() const { return width_; }    // of the area on the screen
    int64_t height() const { return height_; }
    const vision::Image& seen() const { return seen_; }
    // The small capture as PNG, encoded by the first caller, on its thread.
    const Result<std::string>& png() const;

private:
    int64_t step_, x_, y_, width_, height_;
    vision::Image seen_;
    mutable std::once_flag encoded_;
    mutable Result<std::string> png_ = Error("");
};

// The size that fits `width` × `height` into maxMissedSide, keeping its shape
// (at least a pixel each way); as it is when it fits.
struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
Size missedSize(int width, int height);

}  // namespace orvane::agent

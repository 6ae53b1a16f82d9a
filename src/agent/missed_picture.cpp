#include "agent/missed_picture.h"

#include <algorithm>

#include "core/vision/png.h"

namespace orvane::agent {

Size missedSize(int width, int height) {
    const int longer = std::max(width, height);
    if (longer <= maxMissedSide) return {width, height};
    const auto scaled = [&](int side) {
        return std::max(1, static_cast<int>((int64_t{side} * maxMissedSide + longer / 2) / longer));
    };
    return {scaled(width), scaled(height)};
}

MissedPicture::MissedPicture(int64_t step, vision::Image frame, int64_t x, int64_t y)
    : step_(step), x_(x), y_(y), width_(frame.Width), height_(frame.Height) {
    const Size small = missedSize(frame.Width, frame.Height);
    if (small == Size{frame.Width, frame.Height}) seen_ = std::move(frame);
    else seen_ = vision::Resize(frame.view(), small.width, small.height);
}

const Result<std::string>& MissedPicture::png() const {
    std::call_once(encoded_, [this] { png_ = vision::EncodePng(seen_.view()); });
    return png_;
}

}  // namespace orvane::agent

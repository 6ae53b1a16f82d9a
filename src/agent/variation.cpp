#include "agent/variation.h"

#include <algorithm>
#include <limits>

namespace orvane::agent {

namespace {

// Tries of the rejection draw before a point falls back to the nearest
// on-screen pixel. A disc wholly on screen is hit 79 % of the time, so 64
// misses in a row happen only where almost none of the disc lies on screen.
constexpr int scatterTries = 64;

}  // namespace

Variation::Variation(int64_t jitterMs, int64_t scatterPx, uint64_t seed, platform::ScreenRect screen)
    : jitterUs_(jitterMs * 1000), radius_(scatterPx), screen_(screen), rng_(seed) {}

uint64_t Variation::freshSeed() {
    std::random_device device;
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (static_cast<uint64_t>(device()) << 32 ^ device()) ^ now;
}

uint64_t Variation::upTo(uint64_t n) {
    if (n == std::numeric_limits<uint64_t>::max()) return rng_();
    const uint64_t range = n + 1;
    // Rejects the top sliver of the engine's range that would favour low values.
    const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % range;
    uint64_t draw;
    do draw = rng_();
    while (draw >= limit);
    return draw % range;
}

std::chrono::microseconds Variation::offset() {
    if (jitterUs_ <= 0) return {};
    return std::chrono::microseconds(static_cast<int64_t>(upTo(static_cast<uint64_t>(2 * jitterUs_))) - jitterUs_);
}

Point Variation::onScreen(Point p) const {
    const int64_t right = int64_t{screen_.left} + std::max(screen_.width, 1) - 1;
    const int64_t bottom = int64_t{screen_.top} + std::max(screen_.height, 1) - 1;
    return {std::clamp<int64_t>(p.x, screen_.left, right), std::clamp<int64_t>(p.y, screen_.top, bottom)};
}

Point Variation::scatter(Point p) {
    if (radius_ <= 0) return p;
    const auto side = static_cast<uint64_t>(2 * radius_);
    for (int i = 0; i < scatterTries; ++i) {
        const int64_t dx = static_cast<int64_t>(upTo(side)) - radius_;
        const int64_t dy = static_cast<int64_t>(upTo(side)) - radius_;
        const Point q{p.x + dx, p.y + dy};
        if (dx * dx + dy * dy <= radius_ * radius_ && onScreen(q) == q) return q;
    }
    return onScreen(p);
}

}  // namespace orvane::agent

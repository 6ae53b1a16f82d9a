#pragma once
// The random part of a run: each step's offset from its due time and each
// point's scatter, drawn from one seeded generator, so that the same seed
// plays the same run again.
#include <chrono>
#include <cstdint>
#include <random>

#include "platform/desktop.h"

namespace orvane::agent {

struct Point {
    int64_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

class Variation {
public:
    // jitterMs: offsets drawn from ±jitterMs; scatterPx: the radius points
    // are drawn from; screen: the virtual screen points stay inside.
    Variation(int64_t jitterMs, int64_t scatterPx, uint64_t seed, platform::ScreenRect screen);

    // A seed for a run that was given none: a different one each time.
    static uint64_t freshSeed();

    // An offset drawn uniformly from [-jitter, +jitter], in microseconds.
    std::chrono::microseconds offset();
    // A pixel drawn uniformly from those of the disc of the scatter radius
    // around `p` that lie on the screen. A point whose disc misses the
    // screen is brought to the screen's nearest pixel.
    Point scatter(Point p);
    // `p` brought inside the screen.
    Point onScreen(Point p) const;

private:
    // Uniform in [0, n], whatever the platform's library (the standard
    // distributions are not the same everywhere; the engine is).
    uint64_t upTo(uint64_t n);

    int64_t jitterUs_, radius_;
    platform::ScreenRect screen_;
    std::mt19937_64 rng_;
};

}  // namespace orvane::agent

// Varied runs on the fake desktop with virtual time: timing offsets and
// scattered points stay in bounds, keep the order of steps, never add up,
// and repeat with the same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "agent/player.h"
#include "agent/run_report.h"
#include "harness.h"

namespace orvane {
namespace {

using platform::fake::Injection;
using test::Harness;
using test::key;
using test::step;

struct Played {
    std::vector<Injection> calls;
    std::vector<double> atMs;  // of each call, from the end of the countdown
    agent::RunFigures figures;

    std::vector<Injection> cursors() const {
        std::vector<Injection> out;
        for (const auto& c : calls)
            if (c.kind == Injection::Kind::Cursor) out.push_back(c);
        return out;
    }
};

Played playVaried(timeline::Events steps, const agent::PlaySettings& settings,
                  platform::ScreenRect screen = {0, 0, 1280, 800}) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.screen.setScreen(screen);
    h.start();
    h.setEvents(std::move(steps));
    EXPECT_FALSE(agent::play(h.agent, settings));
    h.agent.joinWorkers();
    Played out{h.desktop.injector.injections(), {}, h.agent.lastRun()->figures()};
    for (auto t : h.desktop.injector.injectionTimes()) out.atMs.push_back(std::chrono::duration<double, std::milli>(t).count());
    return out;
}

timeline::Events keySteps(int64_t count, int64_t gapMs) {
    timeline::Events steps;
    for (int64_t i = 0; i < count; ++i) steps.push_back(key(i % 2 ? "key_up" : "key_down", 65, i ? gapMs : 0));
    return steps;
}

timeline::Event at(std::string type, int64_t x, int64_t y, std::string button = "left") {
    auto e = step(std::move(type), 1);
    e.X = x, e.Y = y, e.Button = std::move(button);
    return e;
}

struct TimingCase {
    const char* name;
    int64_t steps, gapMs;
    double speed;
    int64_t jitter;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class VariedTiming : public ::testing::TestWithParam<TimingCase> {};

// Each step is due at its nominal time plus its own offset: the first exactly
// on time, every one within ±jitter of its nominal time (taken after speed
// scaling), never before the one before, and the run ends within one jitter
// of its nominal length however long it is. No varied due time counts as late.
TEST_P(VariedTiming, OffsetsStayInBoundsInOrderAndNeverAddUp) {
    const auto& c = GetParam();
    const Played run = playVaried(keySteps(c.steps, c.gapMs), {1, c.speed, 0, c.jitter, 0, 5});
    ASSERT_EQ(run.atMs.size(), static_cast<size_t>(c.steps));
    const double gap = static_cast<double>(agent::scaledMs(c.gapMs, c.speed));
    const double bound = static_cast<double>(c.jitter);
    EXPECT_EQ(run.atMs[0], 0);
    double sum = 0, squares = 0;
    for (size_t i = 0; i < run.atMs.size(); ++i) {
        const double offset = run.atMs[i] - gap * static_cast<double>(i);
        ASSERT_LE(std::abs(offset), bound) << "step " << i;
        if (i > 0) {
            ASSERT_GE(run.atMs[i], run.atMs[i - 1]) << "step " << i;
        }
        sum += offset, squares += offset * offset;
    }
    EXPECT_EQ(run.figures.maxLateMs, 0);
    EXPECT_LE(std::abs(run.figures.actualMs - run.figures.nominalMs), c.jitter);
    EXPECT_EQ(run.figures.jitter, c.jitter);
    if (c.jitter == 0 || gap < 2 * bound) return;
    // Where no step is held back by the one before, the offsets are spread
    // as a uniform draw is: centred, with a deviation of jitter / sqrt(3).
    const double n = static_cast<double>(run.atMs.size());
    const double mean = sum / n, deviation = std::sqrt(squares / n - mean * mean);
    EXPECT_LT(std::abs(mean), bound / 10);
    EXPECT_NEAR(deviation, bound / std::sqrt(3.0), bound / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VariedTiming,
    ::testing::Values(TimingCase{"WideGaps", 1000, 100, 1, 20},
                      TimingCase{"OffsetTakenAfterScaling", 1000, 400, 4, 20},
                      TimingCase{"GapsShorterThanTheJitter", 10000, 10, 1, 50},
                      TimingCase{"NoJitterIsExact", 200, 10, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScatterCase {
    const char* name;
    platform::ScreenRect screen;
    int32_t x, y;
    int64_t radius;
    bool discOnScreen;  // false: the disc misses the screen; the point comes to its edge
};

void PrintTo(const ScatterCase& c, std::ostream* os) { *os << c.name; }

class Scatter : public ::testing::TestWithParam<ScatterCase> {};

// Every click lands on the screen, within the radius of its point, and the
// points fill the disc evenly: a quarter of them within half the radius (a
// draw that picks the distance evenly would put half there).
TEST_P(Scatter, ClicksLandInTheDiscAndOnTheScreen) {
    const auto& c = GetParam();
    timeline::Events clicks(2000, at("click", c.x, c.y));
    const Played run = playVaried(clicks, {1, 1, 0, 0, c.radius, 11}, c.screen);
    const auto points = run.cursors();
    ASSERT_EQ(points.size(), clicks.size());
    std::set<std::pair<int32_t, int32_t>> distinct;
    int inner = 0;
    double sumX = 0, sumY = 0;
    for (const auto& p : points) {
        ASSERT_GE(p.x, c.screen.left);
        ASSERT_GE(p.y, c.screen.top);
        ASSERT_LT(p.x, c.screen.left + c.screen.width);
        ASSERT_LT(p.y, c.screen.top + c.screen.height);
        const double dx = p.x - c.x, dy = p.y - c.y, r = static_cast<double>(c.radius);
        distinct.insert({p.x, p.y});
        if (!c.discOnScreen) continue;
        ASSERT_LE(dx * dx + dy * dy, r * r) << p.x << "," << p.y;
        inner += dx * dx + dy * dy <= r * r / 4;
        sumX += dx, sumY += dy;
    }
    EXPECT_EQ(run.figures.scatter, c.radius);
    if (!c.discOnScreen) {
        EXPECT_EQ(distinct.size(), 1u);
        return;
    }
    EXPECT_GT(distinct.size(), 100u);
    if (c.x - c.radius < c.screen.left || c.y - c.radius < c.screen.top) return;  // cut by the edge
    const double n = static_cast<double>(points.size());
    EXPECT_NEAR(inner / n, 0.25, 0.06);
    EXPECT_LT(std::abs(sumX / n), static_cast<double>(c.radius) / 10);
    EXPECT_LT(std::abs(sumY / n), static_cast<double>(c.radius) / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Scatter,
    ::testing::Values(ScatterCase{"MidScreen", {0, 0, 1280, 800}, 640, 400, 10, true},
                      ScatterCase{"WideRadius", {0, 0, 1280, 800}, 640, 400, 100, true},
                      ScatterCase{"InTheCorner", {0, 0, 1280, 800}, 2, 3, 10, true},
                      ScatterCase{"MonitorLeftOfThePrimary", {-1920, -120, 3840, 1200}, -1915, -118, 100, true},
                      ScatterCase{"PointOffTheScreen", {0, 0, 1280, 800}, 1400, 900, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A recorded press and its release land at one point, and the moves between
// them keep the press's offset (a drag keeps its shape); each press draws anew.
TEST(ScatterHeld, PressAndReleaseShareOnePoint) {
    const timeline::Events steps = {
        at("mouse_down", 300, 300), at("move", 300, 300),   at("move", 310, 305), at("mouse_up", 350, 300),
        at("click", 500, 500),      at("mouse_down", 600, 600, "right"),       at("mouse_up", 600, 600, "right"),
    };
    const Played run = playVaried(steps, {20, 1, 0, 0, 20, 3});
    const auto points = run.cursors();
    ASSERT_EQ(points.size(), steps.size() * 20);
    std::set<std::pair<int64_t, int64_t>> pressOffsets;
    for (size_t pass = 0; pass < 20; ++pass) {
        const auto* p = &points[pass * steps.size()];
        auto offset = [&](size_t i) { return std::make_pair(p[i].x - steps[i].X, p[i].y - steps[i].Y); };
        for (size_t i : {1u, 2u, 3u}) EXPECT_EQ(offset(i), offset(0)) << "pass " << pass << " step " << i;
        EXPECT_EQ(std::make_pair(p[6].x, p[6].y), std::make_pair(p[5].x, p[5].y)) << "pass " << pass;
        pressOffsets.insert(offset(0));
    }
    EXPECT_GT(pressOffsets.size(), 10u);
}

// A wait step counts from the moment the step before it went out: a press,
// a wait and a release hold the key at least as long as the wait, whatever
// offset the press drew.
TEST(VariedWait, AHoldIsNeverShorterThanItsWait) {
    auto wait = step("wait", 0);
    wait.Ms = 10;
    const Played run = playVaried({key("key_down", 65, 0), wait, key("key_up", 65, 0)}, {200, 1, 0, 20, 0, 9});
    ASSERT_EQ(run.atMs.size(), 400u);
    for (size_t i = 0; i < run.atMs.size(); i += 2)
        ASSERT_GE(run.atMs[i + 1] - run.atMs[i], 10) << "pass " << i / 2;
}

// A seed repeats the run exactly, timing and points; another seed, or none,
// plays another.
TEST(VariationSeed, TheSameSeedRepeatsTheRun) {
    timeline::Events steps;
    for (int i = 0; i < 200; ++i) steps.push_back(at("click", 100 + i, 200));
    auto played = [&](std::optional<int64_t> seed) {
        Played run = playVaried(steps, {1, 1, 0, 30, 15, seed});
        return std::make_pair(run.calls, run.atMs);
    };
    const auto first = played(42);
    EXPECT_EQ(played(42), first);
    EXPECT_NE(played(43), first);
    EXPECT_NE(played(std::nullopt), played(std::nullopt));
}

}  // namespace
}  // namespace orvane

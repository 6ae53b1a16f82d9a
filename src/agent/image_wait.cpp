/*
 * Waits for a picture to show up on the screen or to go away, by looking again and again until a
 * deadline. Each look clips the step's rectangle to the screen and window, grabs that area,
 * searches it and shifts the hit back to screen pixels; the loop then judges the hit and picks the
 * next time from what recent looks cost. Results gather in one PictureWatch, which outlives failed
 * looks. The remaining helpers turn a hit into an action point or a timeout message, and work on
 * plain values without touching the screen.
 */
#include "agent/image_wait.h"

#include <algorithm>
#include <chrono>

namespace orvane::agent {

namespace {

// Edges rather than sizes, right and bottom exclusive, in 64 bits so that adding a 32-bit width to
// a 32-bit position cannot overflow.
struct Span {
    int64_t left, top, right, bottom;
};

Span spanOf(int64_t x, int64_t y, int64_t w, int64_t h) { return {x, y, x + w, y + h}; }

// Spans that don't overlap come out inverted: 0..100 and 150..200 give left 150, right 100.
// Meeting an inverted span with another keeps it inverted, so the callers can chain calls and
// leave the test to areaOf.
Span meet(Span a, Span b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

LookArea areaOf(Span s) {
    if (s.right <= s.left || s.bottom <= s.top) return {};
    return {static_cast<int32_t>(s.left), static_cast<int32_t>(s.top), static_cast<int32_t>(s.right - s.left),
            static_cast<int32_t>(s.bottom - s.top)};
}

}  // namespace

LookArea lookArea(const timeline::Event& step, LookArea screen, const timeline::WindowInfo* window) {
    // Both must be 0. With only one of them 0 the rectangle has no extent, and the result is an
    // empty area.
    const bool whole = step.W == 0 && step.H == 0;
    if (whole && !window) return screen;
    const Span s = spanOf(screen.Left, screen.Top, screen.Width, screen.Height);
    if (!window) return areaOf(meet(s, spanOf(step.X, step.Y, step.W, step.H)));
    const Span client = meet(s, spanOf(window->left, window->top, window->width, window->height));
    if (whole) return areaOf(client);
    // With a window at (100, 50) of 300×200 well inside the screen, a step of (10, 20, 400×100)
    // spans 110..510 by 70..170 and is cut at the client's right edge, 400: the area is (110, 70,
    // 290×100).
    return areaOf(meet(client, spanOf(step.X + window->left, step.Y + window->top, step.W, step.H)));
}

vision::Found asTheStepSays(vision::Found f, const timeline::WindowInfo* window) {
    if (!window) return f;
    f.X -= window->left;
    f.Y -= window->top;
    return f;
}

std::chrono::nanoseconds lookEvery(std::chrono::nanoseconds cost) {
    // A look of 0.2 ms gives 4 ms, raised to 10 ms; 3 ms gives 60 ms; 150 ms gives 3 s, cut to 2
    // s.
    return std::clamp<std::chrono::nanoseconds>(cost * 20, lookEveryAtLeast, lookEveryAtMost);
}

// A ring: the ninth cost overwrites the first.
void LookCosts::add(std::chrono::nanoseconds cost) { last_[count_++ % kept] = cost; }

std::chrono::nanoseconds LookCosts::least() const {
    if (count_ == 0) return {};
    // Only the slots filled so far are compared; an unused one holds zero and would win as the
    // least.
    return *std::min_element(last_.begin(), last_.begin() + static_cast<std::ptrdiff_t>(std::min(count_, kept)));
}

vision::Found onScreen(vision::Found f, LookArea area) {
    f.X += area.Left;
    f.Y += area.Top;
    return f;
}

bool seen(const vision::Found& f, const timeline::Event& step) {
    // A find without width is no match whatever its score, so a wait for the picture to go takes
    // it as gone.
    return f.Width > 0 && vision::ScorePercent(f.Score) >= step.Threshold;
}

ActionPoint actionPoint(const vision::Found& f, const timeline::Event& step) {
    // Half an odd size rounds down: a place at X 100, 25 wide, has its centre at 112.
    return {int64_t{f.X} + f.Width / 2 + step.Dx, int64_t{f.Y} + f.Height / 2 + step.Dy};
}

std::string imageTimeoutMessage(size_t n, const timeline::Event& step, const std::optional<vision::Found>& best,
                                const Status& lastRead) {
    const auto num = [](int64_t v) { return std::to_string(v); };
    std::string m = num(static_cast<int64_t>(n)) + ": ";
    const bool whole = step.W == 0 && step.H == 0;
    if (step.Window) m += timeline::DescribeWindow(*step.Window) + (whole ? " 창에서" : " 창의 ");
    else if (whole) m += "화면에서";
    if (!whole) m += "(" + num(step.X) + ", " + num(step.Y) + ", " + num(step.W) + "×" + num(step.H) + ") 영역에서";
    m += " 그림이 " + num(step.Ms) + "ms 동안 " + (step.Until == "appears" ? "나타나지" : "사라지지") + " 않았어요";
    if (best && best->Width > 0)
        m += ": 가장 비슷한 곳 " + num(vision::ScorePercent(best->Score)) + " % (" + num(best->X) + ", " +
             num(best->Y) + ")";
    else if (best)
        m += ": 찾을 영역이 그림보다 작아요";
    if (lastRead) m += " (화면을 읽지 못했어요: " + lastRead->message() + ")";
    return m;
}

namespace {

// One look: the step's area grabbed and searched, the place on the screen;
// the frame kept in `w`.
Result<vision::Found> look(const timeline::Event& step, vision::Matcher& matcher, platform::Screen& screen,
                           const timeline::WindowInfo* window, PictureWatch& w) {
    const platform::ScreenRect bounds = screen.bounds();
    const LookArea area = lookArea(step, {bounds.left, bounds.top, bounds.width, bounds.height}, window);
    // An error here doesn't end the wait: the loop records it and tries again, with the screen's
    // bounds read afresh.
    if (area.empty()) return Error(window ? "찾을 영역이 창 밖이나 화면 밖에 있어요" : "찾을 영역이 화면 밖에 있어요");
    auto frame = screen.grab({area.Left, area.Top, area.Width, area.Height});
    if (!frame) return frame.error();
    const vision::Found found = onScreen(matcher.find(frame.value().view()), area);
    // Moved only after the search has finished with the frame's view. The frame and its area are
    // set together, past the error returns, so a failed look leaves the earlier pair intact.
    w.frame = std::move(frame.value());
    w.frameArea = area;
    return found;
}

}  // namespace

PictureWatch watchForPicture(const timeline::Event& step, vision::Matcher& matcher, platform::Screen& screen,
                             platform::StopSignal& stop, const std::function<platform::Clock::time_point()>& now,
                             platform::Clock::time_point begins, const timeline::WindowInfo* window) {
    const bool appears = step.Until == "appears";
    const auto deadline = begins + std::chrono::milliseconds(step.Ms);
    PictureWatch w;
    LookCosts costs;
    for (auto next = begins;;) {
        const auto started = now();
        auto found = look(step, matcher, screen, window, w);
        w.at = now();
        w.lastRead = found ? Status{} : Status{found.error()};
        // Waiting for the picture to appear, only a strictly better score replaces the place, so
        // the earliest of equals stays; waiting for it to go, each readable look replaces it.
        if (found && (appears ? !w.place || found.value().Score > w.place->Score : true)) w.place = found.value();
        // One test for both waits: a match ends the first kind, a readable look without a match
        // ends the second.
        if (found && seen(found.value(), step) == appears) {
            w.place = found.value();
            w.end = PictureWatch::End::Seen;
            return w;
        }
        // `next` is still the time this look was planned for. Since it is capped at the deadline,
        // one last look is made there before giving up, and a step of 0 ms still gets one look.
        if (next >= deadline) break;
        costs.add(w.at - started);
        // Counted from the planned time, not from the look's end, so the looks don't drift:
        // planned at 0 with a least cost of 4 ms, the next is at 80 ms. If this look itself ran
        // until 100 ms, the next follows at once.
        next = std::min(std::max(next + lookEvery(costs.least()), w.at), deadline);
        if (!stop.waitRoughlyUntil(next)) {
            w.end = PictureWatch::End::Stopped;
            return w;
        }
    }
    w.end = PictureWatch::End::TimedOut;
    return w;
}

}  // namespace orvane::agent

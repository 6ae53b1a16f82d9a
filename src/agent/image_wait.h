#pragma once
// A picture step's wait, apart from the screen it reads: where it looks, how
// often, what counts as seen, where it acts and what a miss says.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <functional>

#include "core/result.h"
#include "core/timeline/event.h"
#include "core/vision/match.h"
#include "platform/screen.h"
#include "platform/stop_signal.h"

namespace orvane::agent {

struct LookArea {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool empty() const { return Width <= 0 || Height <= 0; }
    bool operator==(const LookArea&) const = default;
};

// The step's rectangle clipped to the screen, or the whole screen when its
// w and h are 0. In a window (its client area as found for the step), the
// rectangle is relative to the client area and clipped to it too, and w =
// h = 0 is the whole client area. Empty when they do not meet.
LookArea lookArea(const timeline::Event& step, LookArea screen, const timeline::WindowInfo* window = nullptr);

// The time from one look to the next, given what a look costs: at
// least lookEveryAtLeast, and 20 times the look's cost, so that however long
// a search takes, waiting for a picture keeps to about 5 % of a core (up to
// lookEveryAtMost between looks).
inline constexpr std::chrono::milliseconds lookEveryAtLeast{10};
inline constexpr std::chrono::milliseconds lookEveryAtMost{2000};
std::chrono::nanoseconds lookEvery(std::chrono::nanoseconds cost);

// What a look costs, as the least of the last few: a look the system kept
// waiting (a busy machine, another process drawing under Wine) takes longer
// on the clock without costing more of a core, and one such look must not
// space out the next ones; a search that costs more every time is followed
// within those few looks.
class LookCosts {
public:
    static constexpr size_t kept = 8;
    void add(std::chrono::nanoseconds cost);
    std::chrono::nanoseconds least() const;  // zero before the first look

private:
    std::array<std::chrono::nanoseconds, kept> last_{};
    size_t count_ = 0;
};

// A place found in a capture of `area`, in screen pixels.
vision::Found onScreen(vision::Found f, LookArea area);

// The place scores at least the step's threshold (in the whole percent
// users see).
bool seen(const vision::Found& f, const timeline::Event& step);

// Where the step's action lands: the centre of the place (in screen
// pixels) plus the step's offset.
struct ActionPoint {
    int64_t X = 0, Y = 0;
};
ActionPoint actionPoint(const vision::Found& onScreen, const timeline::Event& step);

// A place on the screen as the step names places: relative to its window's
// client area when it has one.
vision::Found asTheStepSays(vision::Found onScreen, const timeline::WindowInfo* window);

// Why a picture wait gave up: "3: 화면에서 그림이 10000ms 동안 나타나지
// 않았어요: 가장 비슷한 곳 82 % (640, 300)", the area named when the step
// has one (and its window, where the area and the place are relative to
// it: "메모장 (notepad.exe) 창의 (10, 20, 200×100) 영역에서"), with the
// platform's reason when no look could read the screen. `best` as the step
// says places.
std::string imageTimeoutMessage(size_t n, const timeline::Event& step, const std::optional<vision::Found>& best,
                                const Status& lastRead);

// How a picture wait ended.
struct PictureWatch {
    enum class End { Seen, TimedOut, Stopped } end = End::TimedOut;
    // On the screen: the best place of all looks (waiting for the picture to
    // appear) or of the last look (waiting for it to go); none when no look
    // could read the screen.
    std::optional<vision::Found> place;
    Status lastRead;                  // why the last look could not read the screen
    platform::Clock::time_point at;   // when the look that ended the wait was done
    // What the last look that read the screen saw, and where: kept (moved,
    // never copied) so that a wait that times out can show it.
    std::optional<vision::Image> frame;
    LookArea frameArea;
};

// Looks at the step's area from `begins` on, as often as lookEvery allows
// for what a look costs on `now`'s clock (LookCosts), until the screen shows what the step
// waits for or its `ms` (never scaled by the speed) have passed. A stop ends
// the wait at once. An unreadable screen shows neither the picture nor its
// absence. A step in a window looks in `window` as it was found for it.
PictureWatch watchForPicture(const timeline::Event& step, vision::Matcher& matcher, platform::Screen& screen,
                             platform::StopSignal& stop, const std::function<platform::Clock::time_point()>& now,
                             platform::Clock::time_point begins, const timeline::WindowInfo* window = nullptr);

}  // namespace orvane::agent

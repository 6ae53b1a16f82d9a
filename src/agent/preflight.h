#pragma once
// The check the page asks for before a run: what about the active macro and
// this desktop would make input go astray. Codes and data only; the page
// words them. A warning never refuses a run.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/missed_picture.h"
#include "agent/state.h"
#include "core/hotkeys/keys.h"
#include "core/timeline/event.h"
#include "platform/screen.h"
#include "platform/session.h"

namespace orvane::agent {

struct PreflightWarning {
    // "offscreen", "wayland", "elevated", "color_met", "image_missing",
    // "image_present", "stop_key", "window_missing", "window_elevated",
    // "background_unsupported"
    std::string code;
    // For warnings about points: how many steps, and the first one's position.
    bool hasPoints = false;
    int64_t count = 0;
    int64_t x = 0, y = 0;
    // "stop_key": the key, and the number (from 1) of the first step that presses it.
    std::string key;
    int64_t step = 0;
    // "image_missing", "image_present": how many picture steps, the first
    // one's number (step), and the best place for its picture now: score in
    // percent and top-left corner (x, y).
    int64_t score = -1;
    // Steps this session cannot play ("session_color", "session_image",
    // "session_window"): the number of the first (from 1), and the user's
    // reason as the session gives it.
    std::string reason;
    // For warnings about windows: how many steps, and the window.
    std::optional<timeline::WindowTarget> window;
    bool operator==(const PreflightWarning&) const = default;
};

// Distinct points the platform is asked about per check: any macro's worth of
// clicks, while a macro of countless distinct points cannot make the check
// (which any page may ask for) long. Points past it are taken as fine.
inline constexpr size_t maxPreflightPoints = 1000;

// The warnings for `events` on this screen and session, in a fixed order: off-screen
// points (colour waits included), the session, points over windows of a
// higher-integrity process, colour waits whose condition the screen already
// meets (the wait would pass at once), steps the session cannot play (with
// its reasons: colour waits, picture waits, window targets), presses of the
// stop key `stopKey`
// (which stops the run whoever presses it). The screen is read once per
// distinct point, for at most maxColorReads points. Between the colour waits
// and the stop key: picture waits whose picture is not on the screen now
// (waiting for it to appear) or is on it (waiting for it to go), the first
// maxPictureLooks picture steps looked at (each look a search of its area).
// Last, the windows (window_checks.h).
inline constexpr size_t maxColorReads = 64;
inline constexpr size_t maxPictureLooks = 8;
// `seen`, when given, gets what the area of the first picture step warned
// of showed (null when none was).
std::vector<PreflightWarning> preflight(const timeline::Events& events, platform::Screen& screen,
                                        platform::Session& session, const std::string& stopKey = "",
                                        std::shared_ptr<const MissedPicture>* seen = nullptr);

// The same for the agent's active macro; the agent keeps what its first
// picture warned of showed (Agent::checkedPicture).
std::vector<PreflightWarning> preflight(Agent& agent);

}  // namespace orvane::agent

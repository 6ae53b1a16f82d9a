#pragma once
// The run settings a user can type: each one's key, default, range and
// rounding, written once. The library's validation and the player read this
// table; the page keeps a copy that a test compares with it.
#include <cmath>
#include <string_view>

namespace orvane::profiles {

struct RunLimit {
    std::string_view key;   // the library settings key, also the id of the page's control
    std::string_view play;  // the field of a play request it bounds ("" = none)
    double def, min, max;
    bool whole;  // the page rounds it to a whole number
};

// One line per setting. Rows that bound the same play field share its range.
inline constexpr RunLimit kRunLimits[] = {
    {"clickInterval", "", 1, 0.1, 600, false},
    {"clickRepeat", "repeat", 10, 1, 10000, true},
    {"clickCountdown", "countdown", 3, 0, 15, true},
    {"recordRepeat", "repeat", 1, 1, 10000, true},
    {"recordSpeed", "speed", 1, 0.1, 10, false},
    {"clickJitter", "jitter", 0, 0, 1000, true},
    {"clickScatter", "scatter", 0, 0, 100, true},
    {"recordJitter", "jitter", 0, 0, 1000, true},
    {"recordScatter", "scatter", 0, 0, 100, true},
    // How long a run repeats instead of its count: until stopped (1) or for
    // some minutes (0: neither, by the repeat count). A play request's
    // "minutes" is 1 or more when it is sent at all.
    {"clickUntilStopped", "", 0, 0, 1, true},
    {"clickMinutes", "minutes", 0, 0, 1440, true},
    {"recordUntilStopped", "", 0, 0, 1, true},
    {"recordMinutes", "minutes", 0, 0, 1440, true},
    // What a click run does at each of its points: click (0) or press a key
    // (1), the key's virtual-key code (Space unless chosen) and the modifier
    // bits held with it (Alt 1, Ctrl 2, Shift 4, Win 8).
    {"clickAction", "", 0, 0, 1, true},
    {"clickKey", "press_key", 32, 1, 254, true},
    {"clickKeyMods", "press_key_mods", 0, 0, 15, true},
    // A recording follows the window of each click (1) or the screen (0).
    {"recordWindowRelative", "", 0, 0, 1, true},
};

constexpr const RunLimit* FindRunLimit(std::string_view key) {
    for (const RunLimit& limit : kRunLimits)
        if (limit.key == key) return &limit;
    return nullptr;
}

// The range of one field of a play request: the first row that bounds it.
// A field no row bounds does not compile.
consteval const RunLimit& PlayLimit(std::string_view field) {
    for (const RunLimit& limit : kRunLimits)
        if (limit.play == field) return limit;
    throw "no run setting bounds this play field";
}

constexpr bool SharedPlayRanges() {
    for (const RunLimit& a : kRunLimits)
        for (const RunLimit& b : kRunLimits)
            if (!a.play.empty() && a.play == b.play && (a.min != b.min || a.max != b.max)) return false;
    return true;
}
static_assert(SharedPlayRanges(), "rows that bound the same play field must share its range");

inline bool Within(const RunLimit& limit, double value) {
    return std::isfinite(value) && value >= limit.min && value <= limit.max;
}

}  // namespace orvane::profiles

#pragma once
// One macro step and the check every list passes before it is stored, saved,
// loaded or played.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/jsonio/json.h"
#include "core/result.h"
#include "core/timeline/window.h"

namespace orvane::timeline {

inline constexpr size_t MaxEvents = 20000;
inline constexpr int64_t MaxPauseMs = 600000;
inline constexpr int64_t MaxKey = 254;
inline constexpr int64_t MaxWheel = 12000;
inline constexpr int64_t MaxCoordinate = 100000;
inline constexpr int64_t MaxTolerance = 255;

struct Event {
    std::string Type;
    int64_t X = 0;
    int64_t Y = 0;
    std::string Button;
    int64_t Key = 0;
    int64_t Delta = 0;
    int64_t DelayMs = 0;
    int64_t Ms = 0;
    // "wait_color": the colour as "#rrggbb", the largest difference allowed
    // in each channel, and "appears" or "disappears". Ms is then how long
    // the step waits at most.
    std::string Color;
    int64_t Tolerance = 0;
    std::string Until;
    // "type_text": the text, typed character by character with CharDelayMs
    // between characters (scaled by the speed like every wait).
    std::string Text;
    int64_t CharDelayMs = 0;
    // "click" and "click_here": 1, or 2 for a double-click. Written only
    // when it is not 1, which is also what an absent "count" reads as.
    int64_t Count = 1;
    // "wait_image": the picture (PNG in base64), the area searched (x, y,
    // w, h; w = h = 0 is the whole screen), the least similarity in percent,
    // the range of sizes tried in percent, and what is done at the place
    // found, offset from its centre. Until and Ms as for "wait_color".
    std::string Image;
    int64_t W = 0;
    int64_t H = 0;
    int64_t Threshold = 90;
    int64_t ScaleMin = 100;
    int64_t ScaleMax = 100;
    std::string Action = "none";
    int64_t Dx = 0;
    int64_t Dy = 0;
    // The window the step's point belongs to (see window.h): x/y are then
    // relative to its client area. Steps without one keep the screen's.
    std::optional<WindowTarget> Window;
    // Marks, jumps and outcomes (see flow.h). Any step may carry a Label;
    // a "jump" goes to the step labelled To, Times times (0: until the run
    // is stopped); a step that waits says what follows a time-out ("fail",
    // "next", "end" or "jump" to OnTimeoutTo) and a success ("next" or
    // "jump" to OnFoundTo).
    std::string Label;
    std::string To;
    int64_t Times = 1;
    std::string OnTimeout = "fail";
    std::string OnTimeoutTo;
    std::string OnFound = "next";
    std::string OnFoundTo;

    bool operator==(const Event&) const = default;
};

using Events = std::vector<Event>;

// One of "move", "click", "mouse_down", "mouse_up", "scroll", "key_down",
// "key_up", "wait", "wait_color", "click_here", "type_text", "wait_image",
// "jump" (case-sensitive).
// A "click_here" presses and releases its button wherever the cursor is: it
// has no position. A "type_text" types its text as characters, whatever the
// keyboard layout and input method.
bool IsKnownType(std::string_view type);

// None, or the first failure's Korean message ("3: 키 코드 범위 오류", ...).
Status Validate(const Events& events);

// JSON form: keys in field order; "type" and "delay_ms" always, "count" only
// when not 1, "threshold", "scale_min", "scale_max" and "action" only when
// not 90, 100, 100 and "none", "times" only on a jump and when not 1,
// "on_timeout" and "on_found" only when not "fail" and "next", the other
// fields only when not zero/empty.
jsonio::OJson ToJson(const Event& e);
jsonio::OJson ToJson(const Events& events);

// Appends exactly what jsonio::Write(ToJson(events), layout) gives at nesting
// `depth`, without building the document: a 20,000-step list is written in a
// tenth of the time, which matters for every autosave and GET of the steps.
void WriteJson(std::string& out, const Events& events, jsonio::Layout layout, int depth = 0);
// The same text for `count` steps made one at a time by `make(i, step)`, into
// the same `step` each time: for steps kept in another form, which need not
// become a whole list of full steps to be written.
void WriteJson(std::string& out, size_t count, const std::function<void(size_t, Event&)>& make,
               jsonio::Layout layout, int depth = 0);

// Reads one step / a list of steps by the shared reading rules. A null list
// reads as empty. A colour reads in lower case, as it is always written.
Status FromJson(const jsonio::Json& v, Event& out);
Status FromJson(const jsonio::Json* v, std::string_view key, Events& out);

}  // namespace orvane::timeline

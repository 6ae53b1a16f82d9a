/*
 * Turns the log that wev writes into a list of input events for the tests to check. events() reads
 * the whole file anew on each call, parses it line by line and drops the copies that repeated
 * pointers and keyboards cause. waitFor() and waitForText() poll the file until a condition holds
 * or time runs out. As long as the log is only appended to, earlier events keep their index, so a
 * count taken before an action serves as the `from` of ofKind() and buttonsWithPlace() after it.
 */
#include "observer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

namespace orvane::wayland::test {

namespace {

// One log line taken apart. A line that does not parse leaves the defaults: no event and no frame.
struct Line {
    unsigned object = 0;
    bool frame = false;
    std::optional<Seen> event;
};

// Tries each form in turn; sscanf must fill every stored field for a form to match, and the
// skipped `%*` fields do not count. Horizontal wheel turns and other lines give nothing.
std::optional<Seen> parseEvent(const char* rest) {
    Seen s{};
    unsigned time = 0, code = 0, serial = 0, axis = 0;
    int state = 0, steps = 0;
    const char* discrete = std::strstr(rest, "discrete: ");
    if (std::sscanf(rest, "motion: time: %u; x, y: %lf, %lf", &time, &s.x, &s.y) == 3 ||
        std::sscanf(rest, "enter: serial: %u; surface: %*u, x, y: %lf, %lf", &serial, &s.x, &s.y) == 3) {
        s.kind = Seen::Kind::Motion;  // a pointer that enters the window is where it enters
    } else if (std::sscanf(rest, "button: serial: %u; time: %u; button: %u (%*[^)]), state: %d", &serial,
                           &time, &code, &state) == 4) {
        s.kind = Seen::Kind::Button;
    } else if (discrete && std::strstr(rest, "(vertical)") && std::sscanf(discrete, "discrete: %d", &steps) == 1) {
        s.kind = Seen::Kind::Wheel;  // wev 1.0 prints axis_discrete as "axis_stop: ... discrete: N"
        (void)axis;
    } else if (std::sscanf(rest, "key: serial: %u; time: %u; key: %u; state: %d", &serial, &time, &code,
                           &state) == 4) {
        s.kind = Seen::Kind::Key;
        // The A key, for instance, is logged as 38 and becomes 30, KEY_A.
        code -= 8;  // XKB's key codes are evdev's plus 8
    } else {
        return std::nullopt;
    }
    // Fields that a form lacks stay zero: a pointer entering the window has no time, and only
    // state 1 counts as pressed.
    s.time = time, s.code = code, s.pressed = state == 1, s.steps = steps, s.serial = serial;
    return s;
}

// "[18:      wl_pointer] button: ..."
Line parseLine(const std::string& text) {
    Line line;
    const size_t close = text.find("] ");
    if (text.empty() || text[0] != '[' || close == std::string::npos) return line;
    // strtoul stops at the colon, so "[18:      wl_pointer]" gives object 18.
    line.object = static_cast<unsigned>(std::strtoul(text.c_str() + 1, nullptr, 10));
    const char* rest = text.c_str() + close + 2;
    line.frame = std::strncmp(rest, "frame", 5) == 0;
    line.event = parseEvent(rest);
    return line;
}

// The serial is left out, so two events that differ only in it still count as the same.
bool same(const Seen& a, const Seen& b) {
    return a.kind == b.kind && a.time == b.time && a.x == b.x && a.y == b.y && a.code == b.code &&
           a.pressed == b.pressed && a.steps == b.steps;
}

bool sameUnit(const std::vector<Seen>& a, const std::vector<Seen>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

}  // namespace

// wev asks for a new wl_pointer each time the seat gains a pointer (each
// virtual one that comes) and keeps the old ones, so the compositor sends
// every pointer frame to each of them: the same frame from another object is
// a copy. The same holds for keyboards bound twice.
std::vector<Seen> Observer::events() const {
    std::vector<Seen> out;
    std::map<unsigned, std::vector<Seen>> open;  // pointer events by object, until their frame
    std::vector<Seen> lastUnit;
    unsigned lastObject = 0;
    // Empty until the first key, so that no serial, not even 0, is taken for a repeat at the
    // start.
    std::optional<uint32_t> lastKeySerial;
    bool enteringKeys = false;
    std::ifstream in(path_);
    for (std::string text; std::getline(in, text);) {
        // A keyboard that enters the window lists the keys already down, one
        // "sym:" line each: they count as pressed then.
        if (text.find("wl_keyboard] enter:") != std::string::npos) {
            enteringKeys = true;
            continue;
        }
        // Indented lines are details of the line above them.
        if (!text.empty() && text[0] == ' ') {
            char sym[64] = {};
            if (std::sscanf(text.c_str(), " sym: %63s", sym) == 1) {
                if (enteringKeys) {
                    // Only the symbol is known for such a key; its code and time stay 0, so it has
                    // to be recognised by `sym`.
                    Seen held{};
                    held.kind = Seen::Kind::Key;
                    held.pressed = true;
                    held.sym = sym;
                    out.push_back(held);
                } else if (!out.empty() && out.back().kind == Seen::Kind::Key && out.back().sym.empty()) {
                    // Only a key still without a symbol takes one, so the detail line of a dropped
                    // duplicate does not overwrite it.
                    out.back().sym = sym;
                }
            }
            continue;
        }
        enteringKeys = false;
        Line line = parseLine(text);
        if (line.event && line.event->kind == Seen::Kind::Key) {
            // A keyboard bound twice hears each key twice, with one serial.
            if (lastKeySerial && *lastKeySerial == line.event->serial) continue;
            lastKeySerial = line.event->serial;
            out.push_back(*line.event);
        } else if (line.event) {
            open[line.object].push_back(*line.event);
        } else if (line.frame) {
            // Taken out whole, so that this object's next frame starts empty.
            std::vector<Seen> unit = std::move(open[line.object]);
            open.erase(line.object);
            // If objects 18 and 25 both report the same press, the unit of 18 is kept and that of
            // 25 dropped. `lastObject` then stays 18, so a third object's copy is dropped too.
            // Equal units from one object are both kept.
            if (unit.empty() || (line.object != lastObject && sameUnit(unit, lastUnit))) continue;
            out.insert(out.end(), unit.begin(), unit.end());
            lastUnit = std::move(unit);
            lastObject = line.object;
        }
    }
    // Pointer events whose frame is not yet in the log are left out; a later call returns them.
    return out;
}

size_t Observer::lines() const {
    std::ifstream in(path_);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// `after` is a number of lines to skip, such as an earlier lines() result: with 10, the eleventh
// line is the first one searched.
bool Observer::waitForText(const std::string& text, size_t after, std::chrono::milliseconds within) const {
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        std::ifstream in(path_);
        size_t n = 0;
        for (std::string line; std::getline(in, line);)
            if (++n > after && line.find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// `done` runs at least once, even with no time allowed, and again on each poll with the full list,
// so anything it collects must be cleared on entry.
bool Observer::waitFor(const std::function<bool(const std::vector<Seen>&)>& done,
                       std::chrono::milliseconds within) const {
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (done(events())) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// `from` is an index into `all`, not into the result; one past the end gives an empty list.
std::vector<Seen> ofKind(const std::vector<Seen>& all, Seen::Kind kind, size_t from) {
    std::vector<Seen> out;
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].kind == kind) out.push_back(all[i]);
    return out;
}

std::vector<ButtonAt> buttonsWithPlace(const std::vector<Seen>& all, size_t from) {
    std::vector<ButtonAt> out;
    double x = -1, y = -1;
    // Starts at 0 rather than `from`, because the pointer may have reached its place before `from`
    // and not moved since. A button before any motion is placed at -1, -1.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind == Seen::Kind::Motion) x = all[i].x, y = all[i].y;
        if (all[i].kind == Seen::Kind::Button && i >= from) out.push_back({all[i], x, y});
    }
    return out;
}

// Empty when the variable is not set, which the agent tests take as a reason to skip.
std::string observerLog() {
    const char* v = std::getenv("ORVANE_WAYLAND_OBSERVER_LOG");
    return v ? v : "";
}

}  // namespace orvane::wayland::test

#pragma once
// What the observer window saw: the lines that `wev` (a Wayland client that
// logs every event it gets) wrote to its log, read back as events.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::wayland::test {

struct Seen {
    enum class Kind { Motion, Button, Wheel, Key } kind;
    uint32_t time = 0;     // the event's own time, in milliseconds
    double x = 0, y = 0;   // Motion: surface pixels
    uint32_t code = 0;     // Button: evdev button; Key: evdev key (wev shows it + 8)
    bool pressed = false;  // Button, Key
    int32_t steps = 0;     // Wheel: discrete notches, positive down
    uint32_t serial = 0;   // Button, Key: the compositor's serial
    std::string sym;       // Key: the keysym's name as wev shows it ("Control_L")
};

class Observer {
public:
    explicit Observer(std::string logPath) : path_(std::move(logPath)) {}
    // Every event of the log so far.
    std::vector<Seen> events() const;
    // Lines of the log so far.
    size_t lines() const;
    // Waits until a line after the first `after` holds `text`, at most `within`.
    bool waitForText(const std::string& text, size_t after, std::chrono::milliseconds within) const;
    // Waits until `done` holds for the events, at most `within`.
    bool waitFor(const std::function<bool(const std::vector<Seen>&)>& done,
                 std::chrono::milliseconds within) const;

private:
    std::string path_;
};

// The events of `kind` among all[from...].
std::vector<Seen> ofKind(const std::vector<Seen>& all, Seen::Kind kind, size_t from);

// Each button event among all[from...] with where the pointer was at that
// moment (its last motion or entry before it, from the whole log).
struct ButtonAt {
    Seen button;
    double x = -1, y = -1;
};
std::vector<ButtonAt> buttonsWithPlace(const std::vector<Seen>& all, size_t from);

// The observer's log from ORVANE_WAYLAND_OBSERVER_LOG; empty when unset (the
// tests that need a compositor then skip).
std::string observerLog();

}  // namespace orvane::wayland::test

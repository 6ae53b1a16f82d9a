#pragma once
// The window a step's point belongs to: who the window is (program file,
// class, title by a rule), how long a run may wait for it, and whether its
// input is posted to it instead of moving the mouse. The rule that picks a
// window out of the desktop's list, and the mapping of a point relative to
// its client area onto the screen, live here too, so that every backend
// finds the same window and hits the same pixel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/jsonio/json.h"
#include "core/result.h"

namespace orvane::timeline {

inline constexpr int64_t DefaultWindowWaitMs = 10000;
inline constexpr int64_t MaxWindowWaitMs = 600000;
// Longest program name, class and title a target may carry, in bytes of
// UTF-8: above what Windows and X11 give (MAX_PATH, 256-character class
// names, titles shown in a task bar), while a hostile file cannot make
// every comparison long.
inline constexpr size_t MaxWindowExe = 1024;
inline constexpr size_t MaxWindowClass = 1024;
inline constexpr size_t MaxWindowTitle = 4096;

struct ScreenPoint {
    int64_t x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct WindowTarget {
    std::string Exe;    // program file's base name ("notepad.exe")
    std::string Class;  // window class (X11: the class part of WM_CLASS)
    std::string Title;
    std::string TitleMatch = "any";  // "any", "exact" or "contains"
    int64_t WaitMs = DefaultWindowWaitMs;
    bool Background = false;  // post the input to the window; the cursor stays
    // Where the client area's top-left was on the screen when the point was
    // made (the overlay and the recorder know it): a run reports a window
    // found elsewhere as moved. Unknown for a target typed by hand.
    std::optional<ScreenPoint> Origin;

    bool operator==(const WindowTarget&) const = default;
};

// Both name the same window (program, class, title and its rule), however
// long each waits for it and however its input is sent.
bool SameWindow(const WindowTarget& a, const WindowTarget& b);

// Steps whose point (or, for keys, whose input) may belong to a window.
bool TakesWindow(std::string_view type);

// Why `w` cannot be played, as the text after "n: ", or nothing.
std::optional<std::string> CheckWindow(const WindowTarget& w);

// JSON form: {"exe","class","title","title_match","wait_ms","background",
// "origin":{"x","y"}}, each field only when it differs from its default.
jsonio::OJson ToJson(const WindowTarget& w);
Status FromJson(const jsonio::Json& v, WindowTarget& out);

// One top-level window as the desktop lists it. Client rectangle in
// physical pixels of the virtual screen (monitors left of or above the
// main one have negative coordinates).
struct WindowInfo {
    uint64_t handle = 0;
    std::string exe, cls, title;
    int32_t left = 0, top = 0, width = 0, height = 0;  // client area
    bool minimized = false;
};

// A program or class name of a target against a window's: an empty one
// compares with nothing; letters without case, as Windows compares both.
bool NameMatches(std::string_view want, std::string_view have);

// A window's title by the target's rule ("any" takes every title).
bool TitleMatches(const WindowTarget& target, std::string_view title);

// The window is the target's: program and class alike (letters compared
// without case, as Windows compares both; an empty field of the target
// compares with nothing) and the title by the target's rule.
bool WindowMatches(const WindowTarget& target, const WindowInfo& window);

// The first window of `windows` (the desktop lists them front to back)
// that is the target's, or nothing.
const WindowInfo* PickWindow(const WindowTarget& target, const std::vector<WindowInfo>& windows);

// The window was found away from where it was when the point was made.
bool WindowMoved(const WindowTarget& target, const WindowInfo& window);

// The screen pixel of the point (x, y) relative to the top-left of the
// window's client area.
ScreenPoint MapToScreen(const WindowInfo& window, int64_t x, int64_t y);

// The target that follows `window` from where it is now: its program,
// class and title (any title matching, as titles change; one longer than a
// target may carry is left out), its client area's top-left as the origin.
// Nothing when the window cannot be told from others (no program, no class).
std::optional<WindowTarget> TargetFor(const WindowInfo& window);

// How messages name a target: "제목 없음 - 메모장 (notepad.exe)"; the title
// when it has one, else the class, with the program file after it.
std::string DescribeWindow(const WindowTarget& target);

}  // namespace orvane::timeline

#pragma once
// The colour of a "wait_color" step: its text form "#rrggbb", the Windows
// form the desktop reports (0x00BBGGRR), and when a seen colour counts as it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::timeline {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// "#" and six hexadecimal digits, either case; nothing else.
std::optional<Rgb> ParseColor(std::string_view text);
// "#rrggbb", lower case.
std::string FormatColor(Rgb c);
// A text that parses as a colour, in lower case; any other text unchanged.
std::string LowerColor(std::string text);

Rgb FromColorref(uint32_t colorref);
uint32_t ToColorref(Rgb c);

// No channel differs by more than `tolerance`.
bool ColorMatches(Rgb want, Rgb seen, int64_t tolerance);

}  // namespace orvane::timeline

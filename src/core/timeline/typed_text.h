#pragma once
// The text of a "type_text" step: what may be typed, and the characters it
// is typed as.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvane::timeline {

inline constexpr size_t MaxTypedChars = 10000;
inline constexpr int64_t MaxCharDelayMs = 1000;

// Why `text` cannot be typed, without the step's position: malformed UTF-8
// (overlong forms and surrogates included), more than MaxTypedChars
// characters, or a control character other than a line break ("\n") or a
// tab. Characters are Unicode code points: an emoji is one, a syllable block
// of Hangul is one.
Status CheckTypedText(std::string_view text);

// The code points of a text that passed CheckTypedText, in order, and how
// many there are.
std::u32string TypedChars(std::string_view text);
size_t TypedCharCount(std::string_view text);

}  // namespace orvane::timeline

#pragma once
// The "wait_image" step: a picture (PNG in base64) looked for on the screen,
// and the limits that keep a macro's pictures within one request body.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/vision/image.h"

namespace orvane::timeline {

struct Event;

inline constexpr size_t MaxPictures = 200;              // picture steps in one macro
inline constexpr size_t MaxPictureData = 1024 * 1024;   // base64 characters in one macro
inline constexpr int64_t MinThreshold = 50, MaxThreshold = 100, DefaultThreshold = 90;
inline constexpr int64_t MinScale = 50, MaxScale = 200, DefaultScale = 100;
inline constexpr std::string_view DefaultAction = "none";

// "none", "click", "double_click", "right_click", "move".
bool IsPictureAction(std::string_view action);

// The checks of one "wait_image" step, the picture decoded (once: see
// ForgetDecodedPictures): none, or the message after "n: ".
std::optional<std::string> CheckPictureStep(const Event& e);

// The limits over the whole macro (how many pictures, how much data).
Status CheckPictureTotals(const std::vector<Event>& events);

// A step's picture is decoded once per process while it stays the same text;
// this forgets which ones were (for measurements of the first check).
void ForgetDecodedPictures();

// The step's picture as pixels.
Result<vision::Image> DecodePicture(std::string_view base64);

}  // namespace orvane::timeline

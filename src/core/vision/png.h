#pragma once
// Pictures as PNG files, the form steps keep them in.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/vision/image.h"

namespace orvane::vision {

inline constexpr int MaxPictureSide = 512;             // pixels, either way
inline constexpr size_t MaxPictureBytes = 128 * 1024;  // the PNG file

// The picture in `png`, as pixels (a transparent pixel keeps its colour:
// the alpha is not used). Refused with a Korean message: more than
// MaxPictureBytes, a side over MaxPictureSide, or anything that is not an
// intact PNG. The decoder's memory is bounded by those limits, whatever
// the file says.
Result<Image> DecodePng(std::string_view png);

// `v` as an 8-bit RGB PNG.
Result<std::string> EncodePng(ImageView v);

}  // namespace orvane::vision

#pragma once
// Base64 (RFC 4648, the standard alphabet, with padding), as pictures are
// kept inside JSON.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::text {

std::string Base64Encode(std::string_view bytes);

// The bytes, or none unless `text` is exactly what Base64Encode writes:
// no white space, no other alphabet, padding only at the end and only as
// much as the length needs, unused bits zero.
std::optional<std::string> Base64Decode(std::string_view text);

// How many bytes a text of this length decodes to at most.
inline size_t Base64DecodedSize(size_t textLength) { return textLength / 4 * 3; }

}  // namespace orvane::text

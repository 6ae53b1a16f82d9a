/*
 * Looks up two digits per byte in a table, so 0x0F becomes "0f", leading zero included.
 */
#include "core/crypto.h"

namespace orvane::crypto {

std::string Hex(const uint8_t* bytes, size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

}  // namespace orvane::crypto

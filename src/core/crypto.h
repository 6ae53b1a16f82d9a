#pragma once
// Hashing and randomness come from the platform (OpenSSL's libcrypto on Linux,
// BCrypt on Windows); the implementations live in src/platform.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvane::crypto {

std::array<uint8_t, 32> Sha256(std::string_view bytes);

// Fills `out` from the system's cryptographic random source.
Status RandomBytes(void* out, size_t n);

// Lower-case hexadecimal, high nibble first.
std::string Hex(const uint8_t* bytes, size_t n);

}  // namespace orvane::crypto

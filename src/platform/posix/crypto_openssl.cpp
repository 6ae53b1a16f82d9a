#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdlib>

#include "core/crypto.h"

namespace orvane::crypto {

std::array<uint8_t, 32> Sha256(std::string_view bytes) {
    std::array<uint8_t, 32> digest{};
    unsigned int len = 0;
    // File names are derived from this digest: carrying on with a wrong one
    // could overwrite another macro, so a broken library ends the process.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1 ||
        len != digest.size())
        std::abort();
    return digest;
}

Status RandomBytes(void* out, size_t n) {
    auto* p = static_cast<unsigned char*>(out);
    while (n > 0) {
        int chunk = n > INT_MAX ? INT_MAX : static_cast<int>(n);
        if (RAND_bytes(p, chunk) != 1) {
            char text[256];
            ERR_error_string_n(ERR_get_error(), text, sizeof text);
            return Error(std::string("random source: ") + text);
        }
        p += chunk;
        n -= static_cast<size_t>(chunk);
    }
    return std::nullopt;
}

}  // namespace orvane::crypto

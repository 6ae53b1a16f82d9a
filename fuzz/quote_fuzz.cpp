// %q quoting: any bytes in, valid UTF-8 in double quotes out, with no raw
// quote, control character or invalid sequence inside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvane;
    std::string q = text::Quote(std::string_view(reinterpret_cast<const char*>(data), size));
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') std::abort();
    std::string_view inner(q.data() + 1, q.size() - 2);
    bool escaped = false;
    for (size_t i = 0; i < inner.size();) {
        bool valid = true;
        char32_t c = text::DecodeUtf8(inner, i, valid);
        if (!valid || c < 0x20 || c == 0x7F) std::abort();
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            std::abort();
        }
    }
    if (escaped) std::abort();
    return 0;
}

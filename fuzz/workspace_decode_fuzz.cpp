// The workspace file reader. Whatever Decode accepts must be written back by
// Encode and read again as the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/storage/workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvane;
    auto events = storage::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!events) {
        if (events.error().message().empty()) std::abort();
        return 0;
    }
    auto bytes = storage::Encode(*events);
    if (!bytes) std::abort();
    auto again = storage::Decode(*bytes);
    if (!again || *again != *events) std::abort();
    return 0;
}

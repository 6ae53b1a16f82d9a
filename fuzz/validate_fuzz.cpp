// Validate on lists built from raw bytes (any type text, any numbers), and the
// promise behind it: a list that passes is stored and read back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/storage/workspace.h"
#include "core/timeline/event.h"

namespace {

using namespace orvane;

const char* const types[] = {"move", "click", "mouse_down", "mouse_up", "scroll",
                             "key_down", "key_up", "wait"};
const char* const buttons[] = {"", "left", "right", "middle"};

int64_t number(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return in.ConsumeIntegralInRange<int64_t>(-2, 260);
        case 1: return in.ConsumeIntegralInRange<int64_t>(-1, 600001);
        case 2: return in.ConsumeIntegral<int64_t>();
        default: return 0;
    }
}

// Text that a JSON document could carry: steps reach Validate only through
// the JSON reader or the recorder, and the JSON reader refuses invalid UTF-8.
std::string text(FuzzedDataProvider& in, size_t max) {
    std::string s = in.ConsumeRandomLengthString(max);
    for (char& c : s) c = static_cast<char>(c & 0x7F);
    return s;
}

timeline::Event step(FuzzedDataProvider& in) {
    timeline::Event e;
    e.Type = in.ConsumeBool() ? std::string(in.PickValueInArray(types)) : text(in, 12);
    e.Button = in.ConsumeBool() ? std::string(in.PickValueInArray(buttons)) : text(in, 8);
    e.X = number(in);
    e.Y = number(in);
    e.Key = number(in);
    e.Delta = number(in);
    e.DelayMs = number(in);
    e.Ms = number(in);
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    timeline::Events events;
    // Past MaxEvents now and then, to reach the length rule.
    size_t count = in.ConsumeIntegralInRange<size_t>(0, 40);
    if (count == 40) events.resize(timeline::MaxEvents + in.ConsumeIntegralInRange<size_t>(0, 1),
                                   timeline::Event{"wait", 0, 0, "", 0, 0, 0, 1});
    for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) events.push_back(step(in));

    Status err = timeline::Validate(events);
    if (err) {
        if (err->message().empty() || storage::Encode(events)) std::abort();
        return 0;
    }
    for (const auto& e : events)
        if (!timeline::IsKnownType(e.Type)) std::abort();
    auto bytes = storage::Encode(events);
    if (!bytes) std::abort();
    auto back = storage::Decode(*bytes);
    if (!back || *back != events) std::abort();
    return 0;
}

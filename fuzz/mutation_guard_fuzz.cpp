// The request guard and the media-type parse behind it. The input is split at
// NUL bytes into method, Host, token, Content-Type, Origin and Sec-Fetch-Site
// (a missing piece is an absent header). Whatever the guard lets through must
// be a POST to the agent's own host with the token and a JSON body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secureapi/guard.h"
#include "core/text/format.h"

namespace {

using namespace orvane;

constexpr std::string_view token = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (size_t at = 0; parts.size() < 6;) {
        size_t end = bytes.find('\0', at);
        parts.emplace_back(bytes.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    const char* const names[] = {"", "Host", "X-Macro-Token", "Content-Type", "Origin", "Sec-Fetch-Site"};
    std::map<std::string, std::string> headers;
    for (size_t i = 1; i < parts.size(); ++i) headers[names[i]] = parts[i];
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& [key, value] : headers)
            if (text::EqualFold(key, name)) return value;
        return std::nullopt;
    };

    auto media = secureapi::ParseMediaType(parts.size() > 3 ? parts[3] : "");
    if (media) {
        for (unsigned char c : media->type)
            if (c >= 'A' && c <= 'Z') std::abort();
        for (const auto& [name, _] : media->params)
            for (unsigned char c : name)
                if (c >= 'A' && c <= 'Z') std::abort();
    }
    if (!secureapi::MutationGuard(parts[0], lookup, token, "8765")) return 0;
    if (parts[0] != "POST" || !secureapi::AllowedHost(headers["Host"], "8765")) std::abort();
    if (headers["X-Macro-Token"] != token) std::abort();
    if (!media || media->type != "application/json") std::abort();
    return 0;
}

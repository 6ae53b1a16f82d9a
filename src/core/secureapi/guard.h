#pragma once
// The checks that keep other web pages and DNS-rebinding hosts away from the
// agent. Pure functions over a request's method and headers.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvane::secureapi {

// First value of a header, names matched without regard to case; nullopt when absent.
using HeaderLookup = std::function<std::optional<std::string>(std::string_view name)>;

// "127.0.0.1:<port>" byte for byte, or "localhost:<port>" with case ignored.
bool AllowedHost(std::string_view host, std::string_view port);

// POST, allowed Host, non-empty token matching X-Macro-Token byte for byte
// (constant time), Content-Type application/json (parameters allowed), Origin
// absent/empty or the agent's own, Sec-Fetch-Site absent/empty or "same-origin".
bool MutationGuard(std::string_view method, const HeaderLookup& header,
                   std::string_view token, std::string_view port);

struct MediaType {
    std::string type;  // lower-cased "type/subtype"
    std::map<std::string, std::string> params;  // names lower-cased
};

// RFC 7231 media type with optional parameters (token or quoted-string values).
Result<MediaType> ParseMediaType(std::string_view value);

bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace orvane::secureapi

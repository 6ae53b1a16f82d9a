#pragma once
// The HTTP surface the API is written against. The server adapts cpp-httplib
// to it in a single translation unit, so the handlers compile without that
// (slow) header and can be read without knowing it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/secureapi/guard.h"

namespace orvane::api {

// Response headers; one value per name, names compared without regard to case.
class Headers {
public:
    // Replaces any earlier value.
    void set(std::string_view name, std::string value);
    void erase(std::string_view name);
    std::optional<std::string> get(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& all() const { return items_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// The request body, read at most once as a stream.
class Body {
public:
    virtual ~Body() = default;
    // Hands the body to `sink` piece by piece until it ends. An error when the
    // body cannot be read whole, or when `sink` returned false.
    virtual Status read(const std::function<bool(std::string_view)>& sink) = 0;
};

struct Request {
    std::string method;
    std::string path;  // percent-decoded, without the query
    secureapi::HeaderLookup header;
    Body* body = nullptr;  // set for every request the server hands on
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;
};

using Handler = std::function<void(const Request&, Response&)>;

}  // namespace orvane::api

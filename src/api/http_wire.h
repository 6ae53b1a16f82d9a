#pragma once
// The text of HTTP/1.1 as the server reads and writes it: the request line,
// header lines, percent-decoding, status texts and the bytes of an answer's
// head. Pure functions with no state and no recursion; every loop is bounded
// by its input, which the connection bounds in turn.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::api::wire {

// Percent-decoding as browsers' paths need it: "%XX" bytes and "%uXXXX" code
// points (written as UTF-8); anything else is kept as it is. No '+' rule.
std::string decodeUrl(std::string_view text);

struct RequestLine {
    std::string method;
    std::string version;  // "HTTP/1.1" or "HTTP/1.0"
    std::string path;     // percent-decoded, without query and fragment
};

// "METHOD TARGET VERSION" (the line without its CRLF; runs of spaces count as
// one). Only the methods and versions HTTP/1.1 defines.
std::optional<RequestLine> parseRequestLine(std::string_view line);

// "Name: value" (the line without its CRLF): the value without the spaces
// around it, percent-decoded. nullopt for a line without a colon or without a
// value.
std::optional<std::pair<std::string, std::string>> parseHeaderLine(std::string_view line);

// Whether a Range header is one the server passes on: "bytes=" and
// comma-separated "first-last" pieces of decimal digits (either may be
// missing; white space before all but the first piece), each number within
// 63 bits and no first past its last. Other requests with a Range header are
// answered 416 before any handler sees them.
bool rangeWellFormed(std::string_view value);

// A request's header fields in arrival order.
class RequestHeaders {
public:
    void add(std::string name, std::string value) { items_.emplace_back(std::move(name), std::move(value)); }
    // The first value of `name`, compared without regard to ASCII case.
    std::optional<std::string> get(std::string_view name) const;
    std::string value(std::string_view name) const { return get(name).value_or(std::string()); }
    size_t size() const { return items_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

const char* statusText(int status);

// Names ordered without regard to ASCII case; a name may occur more than once.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using ResponseHeaders = std::multimap<std::string, std::string, CaseLess>;

// Adds a header unless its name or value holds a line break.
void addHeader(ResponseHeaders& headers, std::string name, std::string value);

// "HTTP/1.1 <status> <text>", the header lines in name order and the blank line.
std::string responseHead(int status, const ResponseHeaders& headers);

}  // namespace orvane::api::wire

/*
 * Turns request text into values and answer values back into text. parseRequestLine and
 * parseHeaderLine cut a line into its parts first and percent-decode afterwards, so an encoded
 * separator cannot split anything. rangeWellFormed checks just the form of a Range value, without
 * knowing the size of what is asked for. For the answer, addHeader filters the fields that go into
 * the sorted map, and responseHead writes that map out.
 */
#include "api/http_wire.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text/format.h"

namespace orvane::api::wire {
namespace {

bool spaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && spaceOrTab(s.front())) s.remove_prefix(1);
    while (!s.empty() && spaceOrTab(s.back())) s.remove_suffix(1);
    return s;
}

// The pieces of `text` between `separator`s, each trimmed; empty ones skipped.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    // At the last piece end is text.size(), so start becomes one more and the loop ends. "a  b"
    // split at spaces gives "a", an empty piece that is skipped, and "b".
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find(separator, start), text.size());
        if (auto piece = trimmed(text.substr(start, end - start)); !piece.empty()) out.push_back(piece);
        start = end + 1;
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `count` hex digits at `at`, when all are there.
std::optional<int> hexAt(std::string_view s, size_t at, size_t count) {
    // Checked first, so the loop below cannot index past the end of s.
    if (at + count > s.size()) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        int digit = hexValue(s[i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

// A BMP code point as UTF-8; surrogates have none.
void appendUtf8(std::string& out, int code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // Two bytes up to 0x7FF: 0xE9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0xD800 || code >= 0xE000) {
        // Three bytes for the rest: 0x20AC becomes E2 82 AC. A surrogate matches no branch and
        // appends nothing, so decodeUrl drops such a "%uD800" entirely.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Written out rather than taken from the C library, so the order of names does not depend on the
// locale.
char lowerAscii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

}  // namespace

std::string decodeUrl(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // One pass over the input; decoded output is not looked at again, so "%2541" becomes "%41" and
    // not "A".
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%' || i + 1 >= s.size()) {
            out += s[i];
        } else if (s[i + 1] == 'u') {
            if (auto code = hexAt(s, i + 2, 4)) {
                appendUtf8(out, *code);
                // Five here and one from the loop skip the six characters of "%uXXXX".
                i += 5;
            } else {
                // Keeps just the '%'; the characters after it go through the loop as ordinary
                // text.
                out += s[i];
            }
        } else if (auto byte = hexAt(s, i + 1, 2)) {
            out += static_cast<char>(*byte);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<RequestLine> parseRequestLine(std::string_view line) {
    // A NUL ends the line, as it ends a C string.
    line = line.substr(0, line.find('\0'));
    auto parts = pieces(line, ' ');
    // A target holding a raw space makes four pieces and is refused.
    if (parts.size() != 3) return std::nullopt;
    static constexpr std::array<std::string_view, 10> methods{
        "GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
    if (std::find(methods.begin(), methods.end(), parts[0]) == methods.end()) return std::nullopt;
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") return std::nullopt;
    std::string_view target = parts[1];
    // Fragment and query are cut off before decoding, so an encoded '#' or '?' stays part of the
    // path: "/a%3Fb?c" gives "/a?b".
    target = target.substr(0, target.find('#'));
    auto pathAndQuery = pieces(target, '?');
    return RequestLine{std::string(parts[0]), std::string(parts[2]),
                       pathAndQuery.empty() ? std::string() : decodeUrl(pathAndQuery.front())};
}

std::optional<std::pair<std::string, std::string>> parseHeaderLine(std::string_view line) {
    while (!line.empty() && spaceOrTab(line.back())) line.remove_suffix(1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && spaceOrTab(value.front())) value.remove_prefix(1);
    // Trailing blanks were removed first, so "Name:   " also ends up here.
    if (value.empty()) return std::nullopt;
    return std::pair{std::string(line.substr(0, colon)), decodeUrl(value)};
}

bool rangeWellFormed(std::string_view value) {
    constexpr std::string_view unit = "bytes=";
    if (!value.starts_with(unit)) return false;
    value.remove_prefix(unit.size());
    // A number of a piece: digits only, at most 2^63 - 1; -1 when absent.
    auto number = [](std::string_view digits) -> std::optional<int64_t> {
        // Two kinds of nothing: -1 is a missing number, which is allowed, while nullopt is a
        // malformed one, which fails the whole header.
        if (digits.empty()) return -1;
        int64_t n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            // Tested before multiplying, since signed overflow is undefined. With n at
            // 922337203685477580 a next digit of 7 still fits, and 8 is refused.
            if (n > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
            n = n * 10 + (c - '0');
        }
        return n;
    };
    for (bool first = true;; first = false) {
        const size_t comma = value.find(',');
        std::string_view piece = value.substr(0, comma);
        if (!first)
            while (!piece.empty() && std::string_view(" \t\n\v\f\r").find(piece.front()) != std::string_view::npos)
                piece.remove_prefix(1);
        const size_t dash = piece.find('-');
        // Also refuses an empty piece, such as the one after a trailing comma.
        if (dash == std::string_view::npos) return false;
        // Splits at the first dash; in "1-2-3" the rest is "2-3", whose dash is no digit, so it is
        // refused.
        auto from = number(piece.substr(0, dash));
        auto to = number(piece.substr(dash + 1));
        // The order is compared when both numbers are present: "5-2" fails, while "5-", "-5" and a
        // lone "-" pass.
        if (!from || !to || (*from >= 0 && *to >= 0 && *from > *to)) return false;
        if (comma == std::string_view::npos) return true;
        value.remove_prefix(comma + 1);
    }
}

std::optional<std::string> RequestHeaders::get(std::string_view name) const {
    for (const auto& [key, value] : items_)
        if (text::EqualAsciiFold(key, name)) return value;
    return std::nullopt;
}

const char* statusText(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Covers 500 and also any status not listed, so a new status needs its own case to get the
    // right text.
    default: return "Internal Server Error";
    }
}

bool CaseLess::operator()(const std::string& a, const std::string& b) const {
    // Two names that differ just in case are neither less than the other, so the multimap treats
    // them as one key.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return lowerAscii(static_cast<unsigned char>(x)) < lowerAscii(static_cast<unsigned char>(y));
    });
}

void addHeader(ResponseHeaders& headers, std::string name, std::string value) {
    // Dropped without a word to the caller: a line break inside would end the header line early,
    // and the rest would be read as further lines of the head.
    if (hasLineBreak(name) || hasLineBreak(value)) return;
    // emplace puts a repeated name after its equals, so repeated fields are sent in the order they
    // were added.
    headers.emplace(std::move(name), std::move(value));
}

// Adds no fields of its own; a Content-Length, for example, has to be in headers already.
std::string responseHead(int status, const ResponseHeaders& headers) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        // Written as C strings: a NUL ends the name or the value.
        out.append(name.c_str()).append(": ").append(value.c_str()).append("\r\n");
    }
    // The blank line ends the head and is written even when there are no headers.
    out += "\r\n";
    return out;
}

}  // namespace orvane::api::wire

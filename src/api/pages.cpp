// The page files at the site root, with HEAD and single byte ranges.
#include "api/pages.h"

#include <charconv>
#include <string>
#include <optional>

#include "api/handlers.h"

namespace orvane::api {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Decimal digits only: no sign, no spaces, no overflow.
std::optional<size_t> digits(std::string_view s) {
    size_t value = 0;
    if (s.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

struct OneRange {
    bool invalid = false;
    bool noOverlap = false;
    std::optional<ByteRange> range;
};

// One "first-last", "first-" or "-suffix" of a Range header.
OneRange parseOneRange(std::string_view text, size_t size) {
    auto dash = text.find('-');
    if (dash == std::string_view::npos) return {.invalid = true};
    auto first = trim(text.substr(0, dash));
    auto last = trim(text.substr(dash + 1));
    if (first.empty()) {
        auto suffix = digits(last);
        if (!suffix) return {.invalid = true};
        if (*suffix == 0 || size == 0) return {.noOverlap = true};
        size_t length = std::min(*suffix, size);
        return {.range = ByteRange{size - length, length}};
    }
    auto start = digits(first);
    if (!start) return {.invalid = true};
    if (*start >= size) return {.noOverlap = true};
    if (last.empty()) return {.range = ByteRange{*start, size - *start}};
    auto end = digits(last);
    if (!end || *end < *start) return {.invalid = true};
    size_t stop = std::min(*end, size - 1);
    return {.range = ByteRange{*start, stop - *start + 1}};
}

const PageFile* findPage(std::string_view path) {
    if (path == "/") path = "/index.html";
    // Browsers ask for /favicon.ico on their own; the page's mark answers it.
    if (path == "/favicon.ico") path = "/favicon.svg";
    if (path.empty() || path.front() != '/') return nullptr;
    path.remove_prefix(1);
    for (const PageFile& file : embeddedPages())
        if (file.name == path) return &file;
    return nullptr;
}

}  // namespace

std::string_view contentTypeFor(std::string_view name) {
    auto endsWith = [&](std::string_view ext) { return name.ends_with(ext); };
    if (endsWith(".html")) return "text/html; charset=utf-8";
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    if (endsWith(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

RangeAnswer parseRange(std::string_view header, size_t size) {
    RangeAnswer answer;
    if (header.empty()) return answer;
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit)) return {.invalid = true};
    // Only the first range is kept: a header of countless ranges costs no memory.
    std::optional<ByteRange> first;
    size_t count = 0;
    bool noOverlap = false;
    size_t total = 0;
    for (std::string_view rest = header.substr(unit.size()); !rest.empty();) {
        auto comma = rest.find(',');
        auto one = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (one.empty()) continue;
        OneRange parsed = parseOneRange(one, size);
        if (parsed.invalid) return {.invalid = true};
        noOverlap = noOverlap || parsed.noOverlap;
        if (parsed.range) {
            if (count++ == 0) first = parsed.range;
            total += parsed.range->length;
        }
    }
    if (count == 0) answer.unsatisfiable = noOverlap;
    // Ranges adding up to more than the file are a client's mistake or an
    // attempt to make the answer large: the whole file is cheaper.
    if (count == 1 && total <= size) answer.range = first;
    return answer;
}

void servePage(const Request& req, Response& res) {
    if (req.path == "/index.html") {
        res.status = 301;
        res.headers.set("Location", "./");
        return;
    }
    const PageFile* file = findPage(req.path);
    if (!file) return errorReply(res, 404, "404 page not found");
    std::string_view bytes = file->bytes;
    const std::string size = std::to_string(bytes.size());
    res.status = 200;
    // An If-Range can never match: the embedded files have neither a date nor
    // an entity tag, so such a request gets the whole file.
    if ((req.method == "GET" || req.method == "HEAD") && !req.header("If-Range")) {
        RangeAnswer asked = parseRange(req.header("Range").value_or(""), bytes.size());
        if (asked.invalid) return errorReply(res, 416, "invalid range");
        if (asked.unsatisfiable) {
            res.headers.set("Content-Range", "bytes */" + size);
            return errorReply(res, 416, "invalid range: failed to overlap");
        }
        if (asked.range) {
            const ByteRange r = *asked.range;
            res.status = 206;
            res.headers.set("Content-Range", "bytes " + std::to_string(r.start) + "-" +
                                                 std::to_string(r.start + r.length - 1) + "/" +
                                                 size);
            bytes = bytes.substr(r.start, r.length);
        }
    }
    res.headers.set("Accept-Ranges", "bytes");
    res.headers.set("Content-Type", std::string(contentTypeFor(file->name)));
    res.body.assign(bytes);
}

}  // namespace orvane::api

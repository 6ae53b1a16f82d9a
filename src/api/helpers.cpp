#include <algorithm>

#include "api/api.h"
#include "core/secureapi/guard.h"
#include "core/text/format.h"

namespace orvane::api {
namespace {

// Reads the whole body, failing once it would have to read past maxBodyBytes.
Result<std::string> readLimited(Body& body) {
    std::string bytes;
    bool tooLarge = false;
    Status err = body.read([&](std::string_view chunk) {
        // The subtraction cannot wrap, since bytes never grows past maxBodyBytes; a body of
        // exactly that size still passes.
        if (chunk.size() > maxBodyBytes - bytes.size()) {
            tooLarge = true;
            return false;
        }
        bytes.append(chunk);
        return true;
    });
    // Tested before err, because stopping the sink makes read fail too and its error would hide
    // the real reason.
    if (tooLarge) return Error("http: request body too large");
    if (err) return *err;
    return bytes;
}

}  // namespace

void Headers::set(std::string_view name, std::string value) {
    for (auto& item : items_) {
        if (text::EqualAsciiFold(item.first, name)) {
            // The name keeps its first spelling and place; just the value changes.
            item.second = std::move(value);
            return;
        }
    }
    items_.emplace_back(std::string(name), std::move(value));
}

void Headers::erase(std::string_view name) {
    std::erase_if(items_, [&](const auto& item) { return text::EqualAsciiFold(item.first, name); });
}

std::optional<std::string> Headers::get(std::string_view name) const {
    for (const auto& item : items_)
        if (text::EqualAsciiFold(item.first, name)) return item.second;
    return std::nullopt;
}

void setSecurityHeaders(Response& res) {
    for (const auto& [name, value] : securityHeaders) res.headers.set(name, std::string(value));
}

void errorReply(Response& res, int status, std::string_view message) {
    res.status = status;
    res.headers.set("Content-Type", "text/plain; charset=utf-8");
    res.headers.set("X-Content-Type-Options", "nosniff");
    // The body is replaced below, so a length set earlier would no longer match it.
    res.headers.erase("Content-Length");
    res.body.assign(message);
    res.body += '\n';
}

void serveJSON(Response& res, const jsonio::OJson& value) {
    res.status = 200;
    res.headers.set("Content-Type", "application/json; charset=utf-8");
    res.body = jsonio::Write(value, jsonio::Layout::Compact);
    res.body += '\n';
}

namespace {

Status decodeBody(const Request& req, const BodyDecoder& decode, bool mayBeEmpty) {
    if (!req.body) return mayBeEmpty ? Status{} : Error("EOF");
    auto bytes = readLimited(*req.body);
    if (!bytes) return bytes.error();
    if (mayBeEmpty && bytes->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    auto doc = jsonio::ParseFirst(*bytes);
    if (!doc) return doc.error();
    return decode(*doc);
}

}  // namespace

Status payload(const Request& req, const BodyDecoder& decode) { return decodeBody(req, decode, false); }

Status optionalPayload(const Request& req, const BodyDecoder& decode) { return decodeBody(req, decode, true); }

Handler onlyLocalHost(std::string port, Handler next) {
    return [port = std::move(port), next = std::move(next)](const Request& req, Response& res) {
        // A missing Host header is checked as an empty string.
        if (!secureapi::AllowedHost(req.header("Host").value_or(""), port)) {
            errorReply(res, 403, "Invalid host");
            return;
        }
        // Set before next runs, so the handler can still replace one of them.
        setSecurityHeaders(res);
        next(req, res);
    };
}

}  // namespace orvane::api

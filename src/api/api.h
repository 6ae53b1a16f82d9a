#pragma once
// The agent's HTTP handler tree and the pieces every endpoint shares: the
// host check with its security headers, the JSON body reader and writer, and
// the plain-text error reply.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "api/http.h"
#include "core/jsonio/json.h"
#include "core/result.h"

namespace orvane::agent {
class Agent;
}

namespace orvane::api {

// The product's port text, which the host, origin and token checks compare
// with; servers on another port (tests) pass their own.
inline constexpr std::string_view apiPort = "8765";
inline constexpr size_t maxBodyBytes = 2 * 1024 * 1024;

using HeaderPair = std::pair<std::string_view, std::string_view>;
inline constexpr std::array<HeaderPair, 5> securityHeaders{{
    {"X-Content-Type-Options", "nosniff"},
    {"Cache-Control", "no-store"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
     "connect-src 'self'; frame-ancestors 'none'"},
}};

// The route table behind onlyLocalHost. `port` is the port text of the
// listening socket ("8765" for the product).
Handler makeAPI(agent::Agent& agent, std::string port = std::string(apiPort));

// Admits only requests addressed to the loopback host and `port`, and puts
// the security headers on every answer it lets through.
Handler onlyLocalHost(std::string port, Handler next);

void setSecurityHeaders(Response& res);

// Every failure answer: status, one line of plain text.
void errorReply(Response& res, int status, std::string_view message);

// A JSON answer: compact, one line break after it, status 200.
void serveJSON(Response& res, const jsonio::OJson& value);

// Reads the body (at most maxBodyBytes) and hands its first JSON value to
// `decode`; nothing after that value is looked at.
using BodyDecoder = std::function<Status(const jsonio::Json&)>;
Status payload(const Request& req, const BodyDecoder& decode);
// The same for a body that may be left out: an empty one (or only blanks)
// decodes nothing.
Status optionalPayload(const Request& req, const BodyDecoder& decode);

}  // namespace orvane::api

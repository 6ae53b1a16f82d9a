#include "api/connection.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "api/api.h"
#include "api/http_wire.h"
#include "core/secureapi/guard.h"
#include "core/text/format.h"

namespace orvane::api {
namespace {

// The connection's bytes, buffered. While a header is read, every byte counts
// against limits::headerBytes.
class Input {
public:
    explicit Input(Transport& transport) : transport_(transport) {}

    // Waits for the next request's first byte; false when none comes.
    bool awaitRequest() { return pos_ < end_ || fill(Phase::Idle); }

    void startHeader() {
        headerLeft_ = limits::headerBytes;
        inHeader_ = true;
    }
    void endHeader() { inHeader_ = false; }

    // Reads through the next '\n' and returns the line's whole length. At
    // most `keep` bytes of it are kept in `line`. nullopt when the line is
    // longer than `max`, the header's bytes run out, or the connection ends.
    std::optional<size_t> line(std::string& line, size_t keep, size_t max) {
        line.clear();
        size_t length = 0;
        for (;;) {
            if (pos_ == end_ && !fill(inHeader_ ? Phase::Header : Phase::Body)) return std::nullopt;
            const char* start = buf_ + pos_;
            const size_t available = end_ - pos_;
            const void* newline = std::memchr(start, '\n', available);
            const size_t take = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) + 1
                                        : available;
            if (take > max - length) return std::nullopt;
            if (inHeader_) {
                if (take > headerLeft_) return std::nullopt;
                headerLeft_ -= take;
            }
            if (line.size() < keep) line.append(start, std::min(take, keep - line.size()));
            pos_ += take;
            length += take;
            if (newline) return length;
        }
    }

    // Up to `size` body bytes: 0 or less when the connection ended or failed.
    std::intptr_t some(char* out, size_t size) {
        if (pos_ == end_) {
            if (size >= sizeof(buf_)) return transport_.receive(out, size, Phase::Body);
            if (!fill(Phase::Body)) return -1;
        }
        size_t n = std::min(size, end_ - pos_);
        std::memcpy(out, buf_ + pos_, n);
        pos_ += n;
        return static_cast<std::intptr_t>(n);
    }

private:
    bool fill(Phase phase) {
        auto n = transport_.receive(buf_, sizeof(buf_), phase);
        if (n <= 0) return false;
        pos_ = 0;
        end_ = static_cast<size_t>(n);
        return true;
    }

    Transport& transport_;
    char buf_[4096];
    size_t pos_ = 0;
    size_t end_ = 0;
    bool inHeader_ = false;
    size_t headerLeft_ = 0;
};

bool endsWithCrlf(std::string_view line) { return line.ends_with("\r\n"); }

// How the request says its body is framed.
struct Framing {
    enum class Kind { None, Length, Chunked, Unreadable } kind = Kind::None;
    uint64_t length = 0;
};

Framing framingOf(const wire::RequestHeaders& headers) {
    if (auto te = headers.get("Transfer-Encoding"))
        return {text::EqualAsciiFold(*te, "chunked") ? Framing::Kind::Chunked : Framing::Kind::Unreadable};
    auto text = headers.get("Content-Length");
    if (!text) return {};
    uint64_t length = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), length);
    if (text->empty() || ec != std::errc() || end != text->data() + text->size())
        return {Framing::Kind::Unreadable};
    if (length == 0) return {};
    return {Framing::Kind::Length, length};
}

// A chunk's size: hex digits, then extensions (ignored) or the line's end.
std::optional<uint64_t> chunkSize(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    uint64_t size = 0;
    size_t digits = 0;
    for (char c : line) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) break;
        if (++digits > 15) return std::nullopt;  // far past any body the API takes
        size = size * 16 + static_cast<uint64_t>(v);
    }
    if (digits == 0) return std::nullopt;
    return size;
}

class RequestBody final : public Body {
public:
    // `readable`: the handler may read the body (a POST with a framed body).
    RequestBody(Input& in, Framing framing, bool readable, bool encoded)
        : in_(in), framing_(framing), readable_(readable), encoded_(encoded) {}

    Status read(const std::function<bool(std::string_view)>& sink) override {
        using Kind = Framing::Kind;
        if (framing_.kind == Kind::None) return std::nullopt;
        if (framing_.kind == Kind::Unreadable || !readable_ || started_)
            return Error("http: unsupported request body framing");
        started_ = true;
        bool refused = false;
        auto deliver = [&](std::string_view piece) {
            received_ += piece.size();
            refused = !sink(piece);
            return !refused;
        };
        // Compressed bodies are not taken.
        finished_ = !encoded_ && (framing_.kind == Kind::Length ? readLength(framing_.length, deliver)
                                                                : readChunked(deliver));
        if (finished_) return std::nullopt;
        return Error(refused ? "http: request body not read to the end" : "unexpected EOF");
    }

    // Reads and drops a small body the handler left unread (an endpoint that
    // takes none, a refused request), so the connection can stay open.
    void drain(uint64_t limit) {
        if (started_ || !readable_) return;
        if (framing_.kind == Framing::Kind::Length && framing_.length > limit) return;
        uint64_t seen = 0;
        (void)read([&](std::string_view piece) { return (seen += piece.size()) <= limit; });
    }

    // Whether the connection is positioned at the next request.
    bool consumed() const {
        switch (framing_.kind) {
        case Framing::Kind::None: return true;
        case Framing::Kind::Length: return received_ == framing_.length;
        case Framing::Kind::Chunked: return finished_;
        case Framing::Kind::Unreadable: return false;
        }
        return false;
    }

private:
    template <typename Deliver>
    bool readLength(uint64_t length, Deliver& deliver) {
        char buf[16384];
        while (length > 0) {
            auto n = in_.some(buf, static_cast<size_t>(std::min<uint64_t>(length, sizeof(buf))));
            if (n <= 0) return false;
            length -= static_cast<uint64_t>(n);
            if (!deliver(std::string_view(buf, static_cast<size_t>(n)))) return false;
        }
        return true;
    }

    template <typename Deliver>
    bool readChunked(Deliver& deliver) {
        std::string line;
        for (;;) {
            if (!in_.line(line, limits::chunkLine, limits::chunkLine)) return false;
            auto size = chunkSize(line);
            if (!size) return false;
            if (*size == 0) break;
            if (!readLength(*size, deliver)) return false;
            if (!in_.line(line, limits::chunkLine, limits::chunkLine) || line != "\r\n") return false;
        }
        // No trailer fields: the blank line follows at once.
        return in_.line(line, limits::chunkLine, limits::chunkLine) && line == "\r\n";
    }

    Input& in_;
    Framing framing_;
    bool readable_;
    bool encoded_;
    bool started_ = false;
    bool finished_ = false;
    uint64_t received_ = 0;
};

bool compressed(const wire::RequestHeaders& headers) {
    std::string encoding = headers.value("Content-Encoding");
    return encoding == "gzip" || encoding == "deflate" || encoding.find("br") != std::string::npos;
}

// What the connection knows of the request being answered.
struct Exchange {
    std::string method;
    wire::RequestHeaders headers;
    bool lastRequest = false;  // the connection ends after this answer
};

// The answer's bytes: the head with the headers every answer carries, and the
// body unless the request was a HEAD.
std::string answerBytes(int status, wire::ResponseHeaders headers, std::string_view body,
                        const Exchange& ex) {
    auto has = [&](const char* name) { return headers.find(name) != headers.end(); };
    if (ex.lastRequest || ex.headers.value("Connection") == "close")
        wire::addHeader(headers, "Connection", "close");
    else
        wire::addHeader(headers, "Keep-Alive",
                        "timeout=" + std::to_string(limits::keepAliveSeconds) +
                            ", max=" + std::to_string(limits::requestsPerConnection));
    if (!has("Content-Type") && !body.empty()) wire::addHeader(headers, "Content-Type", "text/plain");
    if (!has("Content-Length") && body.empty()) wire::addHeader(headers, "Content-Length", "0");
    if (!has("Accept-Ranges") && ex.method == "HEAD") wire::addHeader(headers, "Accept-Ranges", "bytes");
    // An answer that ends the connection promises no keep-alive.
    if (auto it = headers.find("Connection"); it != headers.end() && it->second == "close")
        headers.erase("Keep-Alive");
    std::string out = wire::responseHead(status, headers);
    if (ex.method != "HEAD") out.append(body);
    return out;
}

// A request refused before the handler sees it: one line of plain text, the
// security headers when the host is ours, and the connection ends.
void refuse(Transport& transport, int status, const Exchange& ex, std::string_view port) {
    Response out;
    if (secureapi::AllowedHost(ex.headers.value("Host"), port)) setSecurityHeaders(out);
    errorReply(out, status, wire::statusText(status));
    out.headers.set("Content-Length", std::to_string(out.body.size()));
    out.headers.set("Connection", "close");
    wire::ResponseHeaders headers;
    for (const auto& [name, value] : out.headers.all()) wire::addHeader(headers, name, value);
    (void)transport.send(answerBytes(status, std::move(headers), out.body, ex));
}

// Reads header lines up to the blank line. Fields past limits::headerFields
// are read and dropped; false when the header does not end within its bounds.
bool readHeaderFields(Input& in, wire::RequestHeaders* headers, bool& tooMany) {
    std::string line;
    for (;;) {
        auto length = in.line(line, limits::headerBytes, limits::headerBytes);
        if (!length) return false;
        if (!endsWithCrlf(line)) continue;  // a line ending in a bare LF is skipped
        if (*length == 2) return true;
        if (!headers) continue;
        auto field = wire::parseHeaderLine(std::string_view(line).substr(0, line.size() - 2));
        if (!field) continue;
        if (headers->size() >= limits::headerFields) {
            tooMany = true;
            continue;
        }
        headers->add(std::move(field->first), std::move(field->second));
    }
}

struct Outcome {
    bool goOn = false;     // the connection may carry another request
    bool linger = false;   // part of the request is still unread
};

Outcome serveRequest(Input& in, Transport& transport, const Handler& handler, std::string_view port,
                     bool lastRequest) {
    Exchange ex;
    ex.lastRequest = lastRequest;
    in.startHeader();
    std::string line;
    auto length = in.line(line, limits::requestLine + 1, limits::headerBytes);
    if (!length) return {};
    if (*length > limits::requestLine) {
        bool ignored = false;
        (void)readHeaderFields(in, nullptr, ignored);
        refuse(transport, 414, ex, port);
        return {.linger = true};
    }
    std::optional<wire::RequestLine> request;
    if (endsWithCrlf(line)) request = wire::parseRequestLine(std::string_view(line).substr(0, line.size() - 2));
    if (request) ex.method = request->method;
    bool tooMany = false;
    if (!request || !readHeaderFields(in, &ex.headers, tooMany) || tooMany) {
        refuse(transport, tooMany ? 431 : 400, ex, port);
        return {.linger = true};
    }
    in.endHeader();

    if (auto range = ex.headers.get("Range"); range && !wire::rangeWellFormed(*range)) {
        refuse(transport, 416, ex, port);
        return {.linger = true};
    }

    const std::string connection = ex.headers.value("Connection");
    const bool clientCloses =
        connection == "close" || (request->version == "HTTP/1.0" && connection != "Keep-Alive");
    if (ex.headers.value("Expect") == "100-continue" && !transport.send("HTTP/1.1 100 Continue\r\n\r\n"))
        return {};

    const Framing framing = framingOf(ex.headers);
    const bool readable = request->method == "POST" &&
                          (framing.kind == Framing::Kind::Length || framing.kind == Framing::Kind::Chunked);
    RequestBody body(in, framing, readable, compressed(ex.headers));
    const wire::RequestHeaders& headers = ex.headers;
    Request req{request->method, request->path,
                [&headers](std::string_view name) { return headers.get(name); }, &body};
    Response res;
    handler(req, res);
    body.drain(limits::drain);
    const bool unread = !body.consumed();
    // What is left of the body must not be read as the next request.
    if (unread) res.headers.set("Connection", "close");

    wire::ResponseHeaders out;
    for (const auto& [name, value] : res.headers.all()) wire::addHeader(out, name, value);
    if (!res.body.empty()) wire::addHeader(out, "Content-Length", std::to_string(res.body.size()));
    const bool sent = transport.send(answerBytes(res.status, std::move(out), res.body, ex));
    return {.goOn = sent && !clientCloses && !lastRequest && !unread, .linger = unread};
}

}  // namespace

Ending serveConnection(Transport& transport, const Handler& handler, std::string_view port) {
    Input in(transport);
    for (size_t left = limits::requestsPerConnection; left > 0; --left) {
        if (!in.awaitRequest()) return Ending::Done;
        transport.beginRequest();
        Outcome outcome = serveRequest(in, transport, handler, port, left == 1);
        if (outcome.linger) return Ending::Linger;
        if (!outcome.goOn) return Ending::Done;
    }
    return Ending::Done;
}

}  // namespace orvane::api

#include "client.h"

#include <httplib.h>

#include <algorithm>

#include "core/text/format.h"

namespace orvane::apitest {
namespace {

Reply toReply(const httplib::Result& result) {
    Reply reply;
    // Without a result the Reply keeps its status of 0, which is how callers see that no answer
    // came.
    if (!result) return reply;
    reply.status = result->status;
    for (const auto& [name, value] : result->headers) reply.headers.emplace_back(name, value);
    reply.body = result->body;
    return reply;
}

// Returns INVALID_SOCKET on failure; otherwise the caller owns the socket and must close it.
// Connecting may take up to five seconds.
socket_t connectTo(int port) {
    httplib::Error error = httplib::Error::Success;
    return httplib::detail::create_client_socket("127.0.0.1", std::string(), port, AF_INET, true,
                                                 nullptr, 5, 0, 1, 0, 5, 0, std::string(), error);
}

// Where the first answer in `bytes` ends, once it is complete (every answer
// of the server under test carries a Content-Length).
std::optional<size_t> answerEnd(const std::string& bytes) {
    auto headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) return std::nullopt;
    std::string head = bytes.substr(0, headEnd);
    // Header names may come in any case, so the search runs on a lowered copy. The lambda takes an
    // unsigned char because tolower is undefined for negative values.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    auto at = head.find("\r\ncontent-length:");
    // 17 is the length of the searched text, line break and colon included; stoul skips the space
    // after it. For "HTTP/1.1 200 OK", "Content-Length: 3" and the body "abc", the head is 34
    // bytes, so the answer ends at 34 + 4 + 3 = 41.
    size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
    size_t end = headEnd + 4 + length;
    if (bytes.size() < end) return std::nullopt;
    return end;
}

void sendAll(socket_t sock, std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = httplib::detail::send_socket(sock, bytes.data(), bytes.size(), 0);
        // The server may answer and close before it has taken everything. Giving up quietly lets
        // the caller go on to read that answer.
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Reads into `into` until `done` says so or the connection ends (false).
template <class Done>
bool readUntil(socket_t sock, std::string& into, Done done) {
    char buf[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    // The condition is asked before each read, so an answer that is already whole does not wait
    // for more. Waiting in steps of 50 ms lets a condition that depends on the clock be asked
    // again while nothing arrives. Eight seconds is the upper bound whatever the condition says.
    while (!done() && std::chrono::steady_clock::now() < end) {
        if (httplib::detail::select_read(sock, 0, 50000) <= 0) continue;
        auto n = httplib::detail::read_socket(sock, buf, sizeof(buf), 0);
        if (n <= 0) return false;
        into.append(buf, static_cast<size_t>(n));
    }
    return done();
}

}  // namespace

std::optional<std::string> Reply::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (text::EqualAsciiFold(key, name)) return value;
    return std::nullopt;
}

// Keeps the httplib type out of client.h, which only declares this struct.
struct Client::Impl {
    explicit Impl(int port) : http("127.0.0.1", port) {}
    httplib::Client http;
};

Client::Client(int port, bool keepAlive) : impl_(std::make_unique<Impl>(port)) {
    impl_->http.set_keep_alive(keepAlive);
    impl_->http.set_read_timeout(std::chrono::seconds(20));
    impl_->http.set_write_timeout(std::chrono::seconds(20));
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Client::~Client() = default;

Reply Client::send(const Call& call) {
    httplib::Request req;
    req.method = call.method;
    req.path = call.path;
    for (const auto& [name, value] : call.headers) req.headers.emplace(name, value);
    req.body = call.body;
    return toReply(impl_->http.send(req));
}

Reply Client::postChunked(const std::string& path, const HeaderList& headers,
                          const std::string& body, size_t chunk) {
    httplib::Headers list;
    std::string contentType = "application/json";
    for (const auto& [name, value] : headers) {
        // Post takes the content type as an argument of its own, so it is kept out of the list;
        // otherwise it would go out twice.
        if (text::EqualAsciiFold(name, "Content-Type"))
            contentType = value;
        else
            list.emplace(name, value);
    }
    // httplib calls this again with the offset reached so far until done is called. A body of 10
    // bytes in chunks of 4 goes out as 4, 4 and 2. Holding the body by reference is fine, as Post
    // returns only after the exchange.
    auto provider = [&body, chunk](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
            sink.done();
            return true;
        }
        return sink.write(body.data() + offset, std::min(chunk, body.size() - offset));
    };
    return toReply(impl_->http.Post(path, list, provider, contentType));
}

// The socket is stored as a plain 64-bit number so that the header needs no socket type.
// INVALID_SOCKET survives the cast there and back, which connected() relies on.
RawConnection::RawConnection(int port) : sock_(static_cast<std::uint64_t>(connectTo(port))) {}

RawConnection::~RawConnection() {
    if (connected()) httplib::detail::close_socket(static_cast<socket_t>(sock_));
}

bool RawConnection::connected() const { return static_cast<socket_t>(sock_) != INVALID_SOCKET; }

void RawConnection::send(std::string_view bytes) {
    if (connected()) sendAll(static_cast<socket_t>(sock_), bytes);
}

std::string RawConnection::exchange(std::string_view request) {
    std::string answer;
    if (!connected()) return answer;
    send(request);
    // If the server closes or the time runs out first, what has arrived so far is returned,
    // possibly cut short.
    readUntil(static_cast<socket_t>(sock_), answer, [&] { return answerEnd(answer).has_value(); });
    return answer;
}

bool RawConnection::endedByServer() {
    auto sock = static_cast<socket_t>(sock_);
    if (!connected() || httplib::detail::select_read(sock, 0, 0) <= 0) return false;
    char byte;
    // A socket that is readable but yields no byte has been closed or has failed. MSG_PEEK leaves
    // a waiting byte in place for the next exchange.
    return httplib::detail::read_socket(sock, &byte, 1, MSG_PEEK) <= 0;
}

bool RawConnection::endsWithin(std::chrono::milliseconds limit) {
    auto sock = static_cast<socket_t>(sock_);
    const auto end = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    while (connected() && std::chrono::steady_clock::now() < end) {
        if (httplib::detail::select_read(sock, 0, 50000) <= 0) continue;
        if (httplib::detail::read_socket(sock, buf, sizeof(buf), 0) <= 0) return true;
    }
    return false;
}

std::string rawExchange(int port, std::string_view bytes, std::chrono::milliseconds limit) {
    socket_t sock = connectTo(port);
    if (sock == INVALID_SOCKET) return {};
    sendAll(sock, bytes);
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition looks at the clock alone, so a complete answer does not end the wait. A server
    // that keeps the connection open costs the whole limit.
    readUntil(sock, answer, [&] { return std::chrono::steady_clock::now() >= end; });
    httplib::detail::close_socket(sock);
    return answer;
}

std::string rawConversation(int port, const std::vector<std::string>& requests) {
    socket_t sock = connectTo(port);
    if (sock == INVALID_SOCKET) return {};
    std::string all;
    for (const auto& request : requests) {
        sendAll(sock, request);
        std::string answer;
        bool whole = readUntil(sock, answer, [&] { return answerEnd(answer).has_value(); });
        all += answer;
        std::string lower = answer;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // An answer cut short, or one that announces the close, ends the conversation, and the
        // remaining requests are not sent. What did arrive has already been added.
        if (!whole || lower.find("\r\nconnection: close\r\n") != std::string::npos) break;
    }
    httplib::detail::close_socket(sock);
    return all;
}

bool portOpen(int port) {
    socket_t sock = connectTo(port);
    if (sock == INVALID_SOCKET) return false;
    httplib::detail::close_socket(sock);
    return true;
}

}  // namespace orvane::apitest

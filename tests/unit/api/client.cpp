#include "client.h"

#include <httplib.h>

#include <algorithm>

namespace orvane::apitest {
namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

Reply toReply(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    for (const auto& [name, value] : result->headers) reply.headers.emplace_back(name, value);
    reply.body = result->body;
    return reply;
}

socket_t connectTo(int port) {
    httplib::Error error = httplib::Error::Success;
    return httplib::detail::create_client_socket("127.0.0.1", std::string(), port, AF_INET, true,
                                                 nullptr, 5, 0, 1, 0, 5, 0, std::string(), error);
}

}  // namespace

std::optional<std::string> Reply::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return std::nullopt;
}

struct Client::Impl {
    explicit Impl(int port) : http("127.0.0.1", port) {}
    httplib::Client http;
};

Client::Client(int port, bool keepAlive) : impl_(std::make_unique<Impl>(port)) {
    impl_->http.set_keep_alive(keepAlive);
    impl_->http.set_read_timeout(std::chrono::seconds(20));
    impl_->http.set_write_timeout(std::chrono::seconds(20));
}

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
        if (sameName(name, "Content-Type"))
            contentType = value;
        else
            list.emplace(name, value);
    }
    auto provider = [&body, chunk](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
            sink.done();
            return true;
        }
        return sink.write(body.data() + offset, std::min(chunk, body.size() - offset));
    };
    return toReply(impl_->http.Post(path, list, provider, contentType));
}

std::string rawExchange(int port, std::string_view bytes, std::chrono::milliseconds limit) {
    socket_t sock = connectTo(port);
    if (sock == INVALID_SOCKET) return {};
    while (!bytes.empty()) {
        auto n = httplib::detail::send_socket(sock, bytes.data(), bytes.size(), 0);
        if (n <= 0) break;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    std::string answer;
    char buf[4096];
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (httplib::detail::select_read(sock, 0, 50000) <= 0) continue;
        auto n = httplib::detail::read_socket(sock, buf, sizeof(buf), 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
    }
    httplib::detail::close_socket(sock);
    return answer;
}

bool portOpen(int port) {
    socket_t sock = connectTo(port);
    if (sock == INVALID_SOCKET) return false;
    httplib::detail::close_socket(sock);
    return true;
}

}  // namespace orvane::apitest

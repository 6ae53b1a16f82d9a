// cpp-httplib adapted to the API's own request and response. This is the one
// translation unit that includes httplib.h.
#include "api/server.h"

// httplib's default queue of 5 pending connections makes a burst of clients
// (a page opening several requests while others poll) wait for SYN retries of
// a second and more.
#define CPPHTTPLIB_LISTEN_BACKLOG 128
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "agent/state.h"
#include "api/api.h"
#include "api/listen_socket.h"
#include "core/secureapi/guard.h"

namespace orvane::api {
namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

constexpr size_t workerThreads = 32;
constexpr size_t keepAliveRequests = 1000;
constexpr time_t headerReadSeconds = 5;
constexpr uint64_t drainLimit = 256 * 1024;
// After an answer that leaves part of a body unread, what the client still
// sends is read and dropped for this long, so that closing the socket does not
// reset the connection before the client has read the answer.
constexpr auto lingerLimit = std::chrono::seconds(1);

// One accepted connection, as its worker thread sees it.
struct Connection {
    socket_t sock;
    bool served = false;     // the API saw the current request
    bool mustClose = false;  // its body was not read to the end
    // The current request's header must be complete by then (see HeaderClock).
    std::chrono::steady_clock::time_point headerDeadline{};
    bool headerRead = false;
};

// The socket's stream with one more limit: once the header deadline has
// passed, reads fail until the header is complete. The socket's own read
// timeout bounds each read only, so a client sending a header line every few
// seconds would otherwise hold a worker for as long as it likes.
class HeaderClock final : public httplib::Stream {
public:
    HeaderClock(httplib::Stream& inner, const Connection& conn) : inner_(inner), conn_(conn) {}
    bool is_readable() const override { return inner_.is_readable(); }
    bool is_writable() const override { return inner_.is_writable(); }
    ssize_t read(char* ptr, size_t size) override {
        if (!conn_.headerRead && std::chrono::steady_clock::now() >= conn_.headerDeadline) return -1;
        return inner_.read(ptr, size);
    }
    ssize_t write(const char* ptr, size_t size) override { return inner_.write(ptr, size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        inner_.get_remote_ip_and_port(ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        inner_.get_local_ip_and_port(ip, port);
    }
    socket_t socket() const override { return inner_.socket(); }

private:
    httplib::Stream& inner_;
    const Connection& conn_;
};

// Handlers run on the connection's worker thread, so they find it here.
thread_local Connection* currentConnection = nullptr;

// How the request says its body is framed.
struct Framing {
    enum class Kind { None, Length, Chunked, Unreadable } kind = Kind::None;
    uint64_t length = 0;
};

Framing framingOf(const httplib::Request& req) {
    if (req.has_header("Transfer-Encoding")) {
        auto te = req.get_header_value("Transfer-Encoding");
        bool chunked = te.size() == 7 && std::equal(te.begin(), te.end(), "chunked", [](char a, char b) {
                           return std::tolower(static_cast<unsigned char>(a)) == b;
                       });
        return {chunked ? Framing::Kind::Chunked : Framing::Kind::Unreadable};
    }
    if (!req.has_header("Content-Length")) return {};
    auto text = req.get_header_value("Content-Length");
    uint64_t length = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return {Framing::Kind::Unreadable};
    if (length == 0) return {};
    return {Framing::Kind::Length, length};
}

class RequestBody final : public Body {
public:
    RequestBody(Framing framing, const httplib::ContentReader* reader)
        : framing_(framing), reader_(reader) {}

    Status read(const std::function<bool(std::string_view)>& sink) override {
        using Kind = Framing::Kind;
        if (framing_.kind == Kind::None) return std::nullopt;
        if (framing_.kind == Kind::Unreadable || !reader_ || started_)
            return Error("http: unsupported request body framing");
        started_ = true;
        bool refused = false;
        finished_ = (*reader_)([&](const char* data, size_t n) {
            received_ += n;
            refused = !sink(std::string_view(data, n));
            return !refused;
        });
        if (finished_) return std::nullopt;
        return Error(refused ? "http: request body not read to the end" : "unexpected EOF");
    }

    // Reads and drops a small body the handler left unread (an endpoint that
    // takes none, a refused request), so the connection can stay open.
    void drain(uint64_t limit) {
        if (started_ || !reader_) return;
        if (framing_.kind == Framing::Kind::Length && framing_.length > limit) return;
        if (framing_.kind != Framing::Kind::Length && framing_.kind != Framing::Kind::Chunked) return;
        uint64_t seen = 0;
        (void)read([&](std::string_view chunk) { return (seen += chunk.size()) <= limit; });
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
    Framing framing_;
    const httplib::ContentReader* reader_;
    bool started_ = false;
    bool finished_ = false;
    uint64_t received_ = 0;
};

// Reads and drops what the client still sends after the answer, until it
// closes its side or the limit passes.
void lingerClose(socket_t sock) {
    // 1 is SHUT_WR on POSIX and SD_SEND on Windows: the answer is complete.
    ::shutdown(sock, 1);
    const auto end = std::chrono::steady_clock::now() + lingerLimit;
    char buf[16384];
    while (std::chrono::steady_clock::now() < end) {
        if (httplib::detail::select_read(sock, 0, 100000) <= 0) continue;
        if (httplib::detail::read_socket(sock, buf, sizeof(buf), 0) <= 0) return;
    }
}

// httplib::Server with a say in each connection: it can end a connection after
// an answer, and a connection waiting for its next request stops waiting as
// soon as the server stops, so a shutdown need not sit out keep-alive times.
class Listener final : public httplib::Server {
private:
    bool process_and_close_socket(socket_t sock) override {
        Connection conn{sock};
        currentConnection = &conn;
        bool ok = false;
        for (size_t left = keep_alive_max_count_; left > 0 && waitForRequest(sock); --left) {
            httplib::detail::SocketStream strm(sock, read_timeout_sec_, read_timeout_usec_,
                                               write_timeout_sec_, write_timeout_usec_);
            bool connectionClosed = false;
            ok = serveOne(conn, strm, left == 1, connectionClosed);
            if (!ok || connectionClosed) break;
        }
        currentConnection = nullptr;
        if (conn.mustClose) lingerClose(sock);
        httplib::detail::shutdown_socket(sock);
        httplib::detail::close_socket(sock);
        return ok;
    }

    // httplib's own wait looks at the socket only, and shutting an idle socket
    // down from another thread does not wake it under Wine; this wait also
    // ends when the listening socket is gone.
    bool waitForRequest(socket_t sock) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET) {
            auto ready = httplib::detail::select_read(sock, 0, 10000);
            if (ready != 0) return ready > 0;
            if (std::chrono::steady_clock::now() > end) return false;
        }
        return false;
    }

    bool serveOne(Connection& conn, httplib::Stream& strm, bool closeConnection,
                  bool& connectionClosed) {
        conn.served = false;
        conn.mustClose = false;
        conn.headerRead = false;
        conn.headerDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(headerReadSeconds);
        HeaderClock clocked(strm, conn);
        // Ranges are the page handler's business; httplib would cut every
        // answer, JSON included, to the requested bytes.
        bool ok = process_request(clocked, closeConnection, connectionClosed,
                                  [](httplib::Request& req) { req.ranges.clear(); });
        if (conn.mustClose) connectionClosed = true;
        return ok;
    }
};

}  // namespace

class Server::Impl : public std::enable_shared_from_this<Server::Impl> {
public:
    Impl(agent::Agent& agent, ServerOptions options) : agent_(agent), options_(std::move(options)) {
        configure();
    }

    Status start();
    void shutdown(std::chrono::milliseconds grace);
    int port() const { return port_; }

private:
    void configure();
    void serve(const httplib::Request& hreq, httplib::Response& hres, RequestBody& body);
    HandlerResponse serverFailure(const httplib::Request& req, httplib::Response& res);
    void finished(bool ok);
    bool waitFinished(std::chrono::steady_clock::time_point deadline);

    agent::Agent& agent_;
    ServerOptions options_;
    Listener listener_;
    Handler handler_;
    std::string portText_;
    int port_ = 0;
    std::thread thread_;
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    bool done_ = false;
    bool stopping_ = false;  // guarded by doneMutex_
};

void Server::Impl::configure() {
    listener_.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    listener_.set_tcp_nodelay(true);
    listener_.set_read_timeout(headerReadSeconds, 0);
    listener_.set_keep_alive_max_count(keepAliveRequests);
    // The API enforces its own body limit while it reads.
    listener_.set_payload_max_length(std::numeric_limits<size_t>::max());
    listener_.set_socket_options(
        [](socket_t sock) { setListenOptions(static_cast<std::uintptr_t>(sock)); });

    listener_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (currentConnection) currentConnection->headerRead = true;
        Framing framing = framingOf(req);
        // A POST with a body goes on to the streaming handler below.
        if (req.method == "POST" && (framing.kind == Framing::Kind::Length ||
                                     framing.kind == Framing::Kind::Chunked))
            return HandlerResponse::Unhandled;
        RequestBody body(framing, nullptr);
        serve(req, res, body);
        return HandlerResponse::Handled;
    });
    // [\s\S] rather than '.': a decoded path may hold a line break.
    listener_.Post(R"([\s\S]*)", [this](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
        RequestBody body(framingOf(req), &reader);
        serve(req, res, body);
    });
    listener_.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) { return serverFailure(req, res); }));
    listener_.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.get_header_value("Connection") == "close") res.headers.erase("Keep-Alive");
    });
}

void Server::Impl::serve(const httplib::Request& hreq, httplib::Response& hres,
                         RequestBody& body) {
    Connection* conn = currentConnection;
    if (conn) conn->served = true;
    Request req{hreq.method, hreq.path,
                [&hreq](std::string_view name) -> std::optional<std::string> {
                    std::string key(name);
                    if (!hreq.has_header(key)) return std::nullopt;
                    return hreq.get_header_value(key);
                },
                &body};
    Response res;
    handler_(req, res);
    body.drain(drainLimit);
    if (!body.consumed()) {
        // What is left of the body must not be read as the next request.
        res.headers.set("Connection", "close");
        if (conn) conn->mustClose = true;
    }
    hres.status = res.status;
    for (const auto& [name, value] : res.headers.all()) hres.set_header(name, value);
    hres.body = std::move(res.body);
}

// Requests httplib refuses before the API sees them (malformed request line or
// headers, a Range header it cannot parse): the same plain-text answer as the
// API's own failures, and the connection ends, since its body was not read.
HandlerResponse Server::Impl::serverFailure(const httplib::Request& req, httplib::Response& res) {
    Connection* conn = currentConnection;
    if (!conn || conn->served) return HandlerResponse::Unhandled;
    conn->mustClose = true;
    Response out;
    if (secureapi::AllowedHost(req.get_header_value("Host"), portText_)) setSecurityHeaders(out);
    errorReply(out, res.status, httplib::detail::status_message(res.status));
    out.headers.set("Content-Length", std::to_string(out.body.size()));
    out.headers.set("Connection", "close");
    res.headers.clear();
    for (const auto& [name, value] : out.headers.all()) res.set_header(name, value);
    res.body = std::move(out.body);
    // Unhandled: httplib then leaves the answer as it is (no ranges applied).
    return HandlerResponse::Unhandled;
}

Status Server::Impl::start() {
    const std::string& host = options_.host;
    int port = options_.port;
    if (port == 0)
        port = listener_.bind_to_any_port(host);
    else if (!listener_.bind_to_port(host, port))
        port = -1;
    if (port < 0) {
        std::string text = lastSocketErrorText();
        Error err("listen tcp " + host + ":" + std::to_string(options_.port) + ": bind" +
                  (text.empty() ? std::string() : ": " + text));
        agent_.markErr(err);
        return err;
    }
    port_ = port;
    portText_ = std::to_string(port);
    handler_ = makeAPI(agent_, portText_);
    thread_ = std::thread([self = shared_from_this()] { self->finished(self->listener_.listen_after_bind()); });
    return std::nullopt;
}

void Server::Impl::finished(bool ok) {
    bool stopping = false;
    {
        std::lock_guard lock(doneMutex_);
        done_ = true;
        stopping = stopping_;
    }
    doneCv_.notify_all();
    if (!ok && !stopping) agent_.markErr(Error("http: the server stopped accepting connections"));
}

bool Server::Impl::waitFinished(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(doneMutex_);
    return doneCv_.wait_until(lock, deadline, [&] { return done_; });
}

void Server::Impl::shutdown(std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(doneMutex_);
        if (stopping_ || !thread_.joinable()) return;
        stopping_ = true;
    }
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // The listening thread may not have entered its loop yet; stop() is a
    // no-op until it has.
    while (!listener_.is_running() && !waitFinished(std::chrono::steady_clock::now() +
                                                    std::chrono::milliseconds(1))) {
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    listener_.stop();
    if (waitFinished(deadline))
        thread_.join();
    else
        thread_.detach();  // it keeps this Impl alive until it ends
}

Server::Server(agent::Agent& agent, ServerOptions options)
    : impl_(std::make_shared<Impl>(agent, std::move(options))) {}

Server::~Server() { impl_->shutdown(shutdownGrace); }

Status Server::start() { return impl_->start(); }

int Server::port() const { return impl_->port(); }

void Server::shutdown(std::chrono::milliseconds grace) { impl_->shutdown(grace); }

}  // namespace orvane::api

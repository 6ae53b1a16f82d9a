// The agent's HTTP server: its own accept loop and one thread per connection
// that blocks in the OS while the connection is idle, with cpp-httplib
// reading each request and writing its answer. The library's internals are
// reached only through httplib_door.h.
#include "api/server.h"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "agent/state.h"
#include "api/api.h"
#include "api/httplib_door.h"
#include "api/listen_socket.h"
#include "core/secureapi/guard.h"
#include "core/text/format.h"

namespace orvane::api {
namespace {

using Clock = std::chrono::steady_clock;
using HandlerResponse = httplib::Server::HandlerResponse;

// Connections served at once. Each has a thread of its own while it is open;
// past this many, new ones wait in the listen queue until one ends.
constexpr size_t maxConnections = 512;
// A connection's thread keeps its buffers on the heap, and the handlers nest
// no deeper than the JSON reader (which does not recurse).
constexpr size_t connectionStackBytes = 256 * 1024;
constexpr size_t keepAliveRequests = 1000;
// How long an open connection may wait for its next request.
constexpr int keepAliveSeconds = 5;
// A request's header must be complete this long after its first byte.
constexpr auto headerLimit = std::chrono::seconds(5);
// The request line and header lines together, up to the blank line.
constexpr size_t maxHeaderBytes = 1024 * 1024;
// How long one read of a body, or one write of an answer, may wait.
constexpr int ioSeconds = 5;
constexpr uint64_t drainLimit = 256 * 1024;
// After an answer that leaves part of a body unread, what the client still
// sends is read and dropped for this long, so that closing the socket does not
// reset the connection before the client has read the answer.
constexpr auto lingerLimit = std::chrono::seconds(1);
// Failed accepts in a row (10 ms apart) after which the listening socket is
// taken for broken.
constexpr int acceptFailureLimit = 500;

enum class Wait { Ready, TimedOut, Stopped };

// Blocks in the OS until `sock` is ready (for writing with `forWrite`),
// `wake` is readable (when given) or `deadline` passes;
// Clock::time_point::max() has no deadline. Readiness of `sock` wins over the
// wake-up.
Wait waitFor(door::Socket sock, bool forWrite, door::Socket wake, Clock::time_point deadline) {
    const auto sockId = static_cast<std::uintptr_t>(sock);
    const auto wakeId = static_cast<std::uintptr_t>(wake);
    for (;;) {
        int timeoutMs = -1;
        if (deadline != Clock::time_point::max()) {
            auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return Wait::TimedOut;
            // Rounded up, so that a wait never ends just short of the deadline.
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            timeoutMs = static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
        }
        switch (waitSocket(sockId, forWrite, wake == door::noSocket ? nullptr : &wakeId, timeoutMs)) {
        // A failed wait is left to the read or write that follows to report.
        case SocketReady::Socket:
        case SocketReady::Failed: return Wait::Ready;
        case SocketReady::Wake: return Wait::Stopped;
        case SocketReady::TimedOut: break;
        }
    }
}

// One accepted connection, as its thread sees it.
struct Connection {
    door::Socket sock;
    door::Socket wake;       // readable once the server stops
    bool served = false;     // the API saw the current request
    bool mustClose = false;  // its body was not read to the end
    bool headerRead = false;
    size_t headerBytes = 0;
    Clock::time_point headerDeadline{};

    void startRequest() {
        served = mustClose = headerRead = false;
        headerBytes = 0;
        headerDeadline = Clock::now() + headerLimit;
    }
};

// The connection's bytes as the library reads and writes them. Until a
// request's header is complete, reads stop at its deadline, after
// maxHeaderBytes and when the server stops: a client sending a header line
// every few seconds cannot hold its connection for as long as it likes. After
// that each read or write waits at most ioSeconds. The stream lives as long
// as the connection, so bytes of a next request that arrived early are kept.
class ConnectionStream final : public httplib::Stream {
public:
    explicit ConnectionStream(Connection& conn) : conn_(conn) {}

    // Whether a next request begins before `deadline`; false also when the
    // server stops first.
    bool awaitRequest(Clock::time_point deadline) {
        if (pos_ < end_) return true;
        knownReadable_ = waitFor(conn_.sock, false, conn_.wake, deadline) == Wait::Ready;
        return knownReadable_;
    }

    bool is_readable() const override { return pos_ < end_ || ready(false); }
    bool is_writable() const override { return ready(true); }

    ssize_t read(char* ptr, size_t size) override {
        if (!conn_.headerRead) {
            if (conn_.headerBytes >= maxHeaderBytes) return -1;
            size = std::min(size, maxHeaderBytes - conn_.headerBytes);
        }
        ssize_t n = pos_ < end_ ? fromBuffer(ptr, size) : fromSocket(ptr, size);
        if (!conn_.headerRead && n > 0) conn_.headerBytes += static_cast<size_t>(n);
        return n;
    }

    // Bounded by the socket's send timeout (ioSeconds), not by a wait of its
    // own: one system call per write.
    ssize_t write(const char* ptr, size_t size) override {
        return door::writeSome(conn_.sock, ptr, size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        door::remoteAddress(conn_.sock, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        door::localAddress(conn_.sock, ip, port);
    }
    socket_t socket() const override { return conn_.sock; }

private:
    bool ready(bool forWrite) const {
        return waitFor(conn_.sock, forWrite, door::noSocket,
                       Clock::now() + std::chrono::seconds(ioSeconds)) == Wait::Ready;
    }

    ssize_t fromBuffer(char* ptr, size_t size) {
        size_t n = std::min(size, end_ - pos_);
        std::memcpy(ptr, buf_ + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t fromSocket(char* ptr, size_t size) {
        // The wait for the request has just seen data: no second wait for it.
        Wait wait = std::exchange(knownReadable_, false) ? Wait::Ready
                    : conn_.headerRead
                        ? waitFor(conn_.sock, false, door::noSocket,
                                  Clock::now() + std::chrono::seconds(ioSeconds))
                        : waitFor(conn_.sock, false, conn_.wake, conn_.headerDeadline);
        if (wait != Wait::Ready) return -1;
        if (size >= sizeof(buf_)) return door::readSome(conn_.sock, ptr, size);
        auto n = door::readSome(conn_.sock, buf_, sizeof(buf_));
        if (n <= 0) return n;
        pos_ = 0;
        end_ = static_cast<size_t>(n);
        return fromBuffer(ptr, size);
    }

    Connection& conn_;
    char buf_[4096];
    size_t pos_ = 0;
    size_t end_ = 0;
    bool knownReadable_ = false;
};

// Handlers run on the connection's thread, so they find it here.
thread_local Connection* currentConnection = nullptr;

// How the request says its body is framed.
struct Framing {
    enum class Kind { None, Length, Chunked, Unreadable } kind = Kind::None;
    uint64_t length = 0;
};

Framing framingOf(const httplib::Request& req) {
    if (req.has_header("Transfer-Encoding")) {
        auto te = req.get_header_value("Transfer-Encoding");
        return {text::EqualAsciiFold(te, "chunked") ? Framing::Kind::Chunked : Framing::Kind::Unreadable};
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
void lingerClose(door::Socket sock) {
    door::endSending(sock);
    const auto end = Clock::now() + lingerLimit;
    char buf[16384];
    while (waitFor(sock, false, door::noSocket, end) == Wait::Ready)
        if (door::readSome(sock, buf, sizeof(buf)) <= 0) return;
}

// Runs `task` on a detached thread with a small stack: there is one such
// thread per open connection, and hundreds may be open.
bool startThread(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, connectionStackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(arg));
            (*run)();
            return nullptr;
        },
        owned.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    owned.release();  // the thread owns it now
    return true;
}

}  // namespace

class Server::Impl : public std::enable_shared_from_this<Server::Impl> {
public:
    Impl(agent::Agent& agent, ServerOptions options) : agent_(agent), options_(std::move(options)) {
        configure();
    }
    ~Impl();

    Status start();
    void shutdown(std::chrono::milliseconds grace);
    int port() const { return port_; }

private:
    void configure();
    void acceptLoop();
    bool admit();
    void serveConnection(door::Socket sock);
    void serveRequests(Connection& conn);
    void connectionEnded();
    void serve(const httplib::Request& hreq, httplib::Response& hres, RequestBody& body);
    HandlerResponse serverFailure(const httplib::Request& req, httplib::Response& res);

    agent::Agent& agent_;
    ServerOptions options_;
    door::Engine engine_;
    Handler handler_;
    std::string portText_;
    int port_ = 0;
    door::Socket listening_ = door::noSocket;  // the accept loop's
    door::Socket wake_ = door::noSocket;       // readable once the server stops
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t connections_ = 0;  // guarded by mutex_, as are the two below
    bool accepting_ = false;
    bool stopping_ = false;
};

Server::Impl::~Impl() {
    if (wake_ != door::noSocket) door::closeSocket(wake_);
}

void Server::Impl::configure() {
    engine_.set_tcp_nodelay(true);
    engine_.set_keep_alive_max_count(keepAliveRequests);  // both only for the
    engine_.set_keep_alive_timeout(keepAliveSeconds);     // Keep-Alive header
    // The API enforces its own body limit while it reads.
    engine_.set_payload_max_length(std::numeric_limits<size_t>::max());
    engine_.set_socket_options(
        [](socket_t sock) { setListenOptions(static_cast<std::uintptr_t>(sock)); });

    engine_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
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
    engine_.Post(R"([\s\S]*)", [this](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
        RequestBody body(framingOf(req), &reader);
        serve(req, res, body);
    });
    engine_.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) { return serverFailure(req, res); }));
    engine_.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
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
    errorReply(out, res.status, door::statusText(res.status));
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
        port = engine_.bind_to_any_port(host);
    else if (!engine_.bind_to_port(host, port))
        port = -1;
    std::string failure = port < 0 ? "bind" : "";
    if (port >= 0) {
        listening_ = engine_.takeListeningSocket();
        wake_ = door::makeWakeSocket();
        if (wake_ == door::noSocket) failure = "wake-up socket";
    }
    if (!failure.empty()) {
        std::string text = lastSocketErrorText();
        if (listening_ != door::noSocket) door::closeSocket(listening_);
        Error err("listen tcp " + host + ":" + std::to_string(options_.port) + ": " + failure +
                  (text.empty() ? std::string() : ": " + text));
        agent_.markErr(err);
        return err;
    }
    port_ = port;
    portText_ = std::to_string(port);
    handler_ = makeAPI(agent_, portText_);
    accepting_ = true;
    acceptThread_ = std::thread([self = shared_from_this()] { self->acceptLoop(); });
    return std::nullopt;
}

// Waits in the OS for the next connection, and gives each its own thread.
void Server::Impl::acceptLoop() {
    bool broken = false;
    int failures = 0;
    while (waitFor(listening_, false, wake_, Clock::time_point::max()) == Wait::Ready) {
        door::Socket sock = door::acceptOn(listening_);
        if (sock == door::noSocket) {
            // Out of descriptors, or a connection reset before it was taken.
            if (++failures > acceptFailureLimit) {
                broken = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        failures = 0;
        if (!admit()) {
            door::closeSocket(sock);
            break;
        }
        door::setNoDelay(sock);
        setSendTimeout(static_cast<std::uintptr_t>(sock), ioSeconds);
        if (!startThread([self = shared_from_this(), sock] { self->serveConnection(sock); })) {
            door::closeSocket(sock);
            connectionEnded();
        }
    }
    door::closeSocket(listening_);
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        stopping = stopping_;
    }
    changed_.notify_all();
    if (broken && !stopping) agent_.markErr(Error("http: the server stopped accepting connections"));
}

// Waits for a free connection slot and takes it; false once the server stops.
bool Server::Impl::admit() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || connections_ < maxConnections; });
    if (stopping_) return false;
    ++connections_;
    return true;
}

void Server::Impl::connectionEnded() {
    {
        std::lock_guard lock(mutex_);
        --connections_;
    }
    changed_.notify_all();
}

void Server::Impl::serveConnection(door::Socket sock) {
    Connection conn{sock, wake_};
    currentConnection = &conn;
    try {
        serveRequests(conn);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "http: connection: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "http: connection: unknown exception\n");
    }
    currentConnection = nullptr;
    if (conn.mustClose) lingerClose(sock);
    door::closeSocket(sock);
    connectionEnded();
}

// Request after request until the client or the server ends the connection,
// or it stays idle for keepAliveSeconds.
void Server::Impl::serveRequests(Connection& conn) {
    ConnectionStream stream(conn);
    for (size_t left = keepAliveRequests; left > 0; --left) {
        if (!stream.awaitRequest(Clock::now() + std::chrono::seconds(keepAliveSeconds))) return;
        conn.startRequest();
        bool closed = false;
        // Ranges are the page handler's business; httplib would cut every
        // answer, JSON included, to the requested bytes.
        bool ok = engine_.process_request(stream, left == 1, closed,
                                          [](httplib::Request& req) { req.ranges.clear(); });
        if (!ok || closed || conn.mustClose) return;
    }
}

void Server::Impl::shutdown(std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !acceptThread_.joinable()) return;
        stopping_ = true;
    }
    // Ends the accept loop and every wait for a request or a header at once.
    door::wake(wake_);
    changed_.notify_all();
    bool acceptEnded = false;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, Clock::now() + grace, [&] { return !accepting_ && connections_ == 0; });
        acceptEnded = !accepting_;
    }
    if (acceptEnded)
        acceptThread_.join();
    else
        acceptThread_.detach();  // it keeps this Impl alive until it ends
}

Server::Server(agent::Agent& agent, ServerOptions options)
    : impl_(std::make_shared<Impl>(agent, std::move(options))) {}

Server::~Server() { impl_->shutdown(shutdownGrace); }

Status Server::start() { return impl_->start(); }

int Server::port() const { return impl_->port(); }

void Server::shutdown(std::chrono::milliseconds grace) { impl_->shutdown(grace); }

}  // namespace orvane::api

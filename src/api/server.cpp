// The server's sockets: the accept loop, the connection slots and one thread
// per connection, which reads and writes through a SocketTransport while
// connection.cpp parses and answers. The library's socket helpers are reached
// only through httplib_door.h.
#include "api/server.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "api/connection.h"
#include "api/httplib_door.h"
#include "api/listen_socket.h"

namespace orvane::api {
namespace {

using Clock = std::chrono::steady_clock;

// Connections served at once. Each has a thread of its own and two sockets
// (its own and its wake-up) while it is open; at the limit the connections
// idle the longest are closed to make room, and when none is idle new ones
// wait in the listen queue until one ends.
constexpr size_t maxConnections = 256;
// Idle connections closed at once when the limit is reached, so that a crowd
// of new ones does not wait for one closing after another.
constexpr size_t roomMadeAtOnce = 32;
// A connection's thread: nothing that request input drives recurses (the
// request reader and the JSON reader loop; the answers' writers recurse only
// over the agent's own fixed-depth records), and buffers are either fixed
// (at most 24 KiB here) or on the heap.
constexpr size_t connectionStackBytes = 256 * 1024;
// A request's header must be complete this long after its first byte.
constexpr auto headerLimit = std::chrono::seconds(5);
// How long an open connection may wait for its next request.
constexpr auto keepAliveLimit = std::chrono::seconds(limits::keepAliveSeconds);
// How long one read of a body, or one write of an answer, may wait.
constexpr int ioSeconds = 5;
// After an answer that leaves part of a request unread, what the client still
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

// One open connection, as the server's slots see it (guarded by the
// server's mutex, except the sockets, which never change).
struct Connection {
    door::Socket sock;
    door::Socket wake;  // readable once the connection must end: eviction or shutdown
    Clock::time_point idleSince = Clock::time_point::max();  // max: busy
    bool ending = false;
};

class Slots;

// The connection's bytes. Until a request's header is complete, reads stop at
// its deadline and when the connection must end: a client sending a header
// line every few seconds cannot hold its connection for as long as it likes.
// A body's reads, and writes, wait at most ioSeconds each.
class SocketTransport final : public Transport {
public:
    SocketTransport(Connection& conn, Slots& slots) : conn_(conn), slots_(slots) {}

    void beginRequest() override { headerDeadline_ = Clock::now() + headerLimit; }
    std::intptr_t receive(char* buf, size_t size, Phase phase) override;
    bool send(std::string_view bytes) override {
        while (!bytes.empty()) {
            // Bounded by the socket's send timeout (ioSeconds).
            auto n = door::writeSome(conn_.sock, bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

private:
    Connection& conn_;
    Slots& slots_;
    Clock::time_point headerDeadline_{};
};

// The open connections and the limit on them.
class Slots {
public:
    // Takes a slot for `conn`, closing the connections idle the longest when
    // all are taken, or waiting for one to end when none is idle. False once
    // the server stops.
    bool admit(Connection& conn) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopping_) return false;
            if (open_.size() < maxConnections) break;
            endLongestIdle();
            changed_.wait(lock);
        }
        open_.push_back(&conn);
        return true;
    }

    void release(Connection& conn) {
        {
            std::lock_guard lock(mutex_);
            open_.remove(&conn);
        }
        changed_.notify_all();
    }

    // Marks the wait for a next request; false when the connection must end.
    bool enterIdle(Connection& conn) {
        bool ending = false;
        {
            std::lock_guard lock(mutex_);
            conn.idleSince = Clock::now();
            ending = conn.ending;
        }
        changed_.notify_all();  // an admit waiting for room may close it now
        return !ending;
    }
    // The wait is over; false when the connection has been chosen to end.
    bool leaveIdle(Connection& conn) {
        std::lock_guard lock(mutex_);
        conn.idleSince = Clock::time_point::max();
        return !conn.ending;
    }

    // Ends every connection's waits for a request or a header; requests in
    // progress go on. Returns once the open connections are gone or `until`.
    void stop(Clock::time_point until) {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        for (Connection* conn : open_) end(*conn);
        changed_.notify_all();
        changed_.wait_until(lock, until, [&] { return open_.empty(); });
    }

    bool stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

private:
    // Ends the connections idle the longest, so that with those already
    // ending up to roomMadeAtOnce are on their way out.
    void endLongestIdle() {
        std::vector<Connection*> idle;
        size_t ending = 0;
        for (Connection* conn : open_) {
            if (conn->ending)
                ++ending;
            else if (conn->idleSince != Clock::time_point::max())
                idle.push_back(conn);
        }
        if (ending >= roomMadeAtOnce) return;
        const size_t count = std::min(idle.size(), roomMadeAtOnce - ending);
        std::partial_sort(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(count), idle.end(),
                          [](const Connection* a, const Connection* b) { return a->idleSince < b->idleSince; });
        for (size_t i = 0; i < count; ++i) end(*idle[i]);
    }

    static void end(Connection& conn) {
        if (conn.ending) return;
        conn.ending = true;
        door::wake(conn.wake);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Connection*> open_;
    bool stopping_ = false;
};

std::intptr_t SocketTransport::receive(char* buf, size_t size, Phase phase) {
    Wait wait = Wait::Ready;
    switch (phase) {
    case Phase::Idle: {
        if (!slots_.enterIdle(conn_)) return -1;
        wait = waitFor(conn_.sock, false, conn_.wake, Clock::now() + keepAliveLimit);
        // A request that arrived as the connection was chosen to make room is
        // still served; the connection ends after it.
        const bool chosen = !slots_.leaveIdle(conn_);
        if (chosen && wait != Wait::Ready) return -1;
        break;
    }
    case Phase::Header: wait = waitFor(conn_.sock, false, conn_.wake, headerDeadline_); break;
    // A request in progress is not cut short by a shutdown's wake-up.
    case Phase::Body:
        wait = waitFor(conn_.sock, false, door::noSocket, Clock::now() + std::chrono::seconds(ioSeconds));
        break;
    }
    if (wait != Wait::Ready) return -1;
    return door::readSome(conn_.sock, buf, size);
}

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
// thread per open connection, and hundreds may be open. Returns pthread's
// error number, 0 once the thread runs.
int startThread(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return rc;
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
    if (rc == 0) owned.release();  // the thread owns it now
    return rc;
}

}  // namespace

class Server::Impl : public std::enable_shared_from_this<Server::Impl> {
public:
    Impl(HandlerFactory makeHandler, FailureSink onFailure, ServerOptions options)
        : makeHandler_(std::move(makeHandler)), onFailure_(std::move(onFailure)), options_(std::move(options)) {
        engine_.set_socket_options(
            [](socket_t sock) { setListenOptions(static_cast<std::uintptr_t>(sock)); });
    }
    ~Impl();

    Status start();
    void shutdown(std::chrono::milliseconds grace);
    int port() const { return port_; }

private:
    void acceptLoop();
    void serveConnection(Connection& conn);
    void fail(const Error& err) {
        if (onFailure_) onFailure_(err);
    }

    HandlerFactory makeHandler_;
    FailureSink onFailure_;
    ServerOptions options_;
    door::Engine engine_;  // binds the listening socket
    Handler handler_;
    std::string portText_;
    int port_ = 0;
    door::Socket listening_ = door::noSocket;  // the accept loop's
    door::Socket wake_ = door::noSocket;       // readable once the server stops
    std::thread acceptThread_;
    Slots slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool accepting_ = false;  // guarded by mutex_, as is the one below
    bool stopping_ = false;
};

Server::Impl::~Impl() {
    if (wake_ != door::noSocket) door::closeSocket(wake_);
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
        // A connection reset between the wait and accept must not block the loop.
        else if (!setBlocking(static_cast<std::uintptr_t>(listening_), false))
            failure = "non-blocking socket";
    }
    if (!failure.empty()) {
        std::string text = lastSocketErrorText();
        if (listening_ != door::noSocket) door::closeSocket(listening_);
        Error err("listen tcp " + host + ":" + std::to_string(options_.port) + ": " + failure +
                  (text.empty() ? std::string() : ": " + text));
        fail(err);
        return err;
    }
    port_ = port;
    portText_ = std::to_string(port);
    handler_ = makeHandler_(portText_);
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
            if (lastErrorWouldBlock()) continue;  // the connection went away before it was taken
            // Out of descriptors.
            if (++failures > acceptFailureLimit) {
                broken = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        failures = 0;
        // Windows hands the listening socket's non-blocking mode on.
        setBlocking(static_cast<std::uintptr_t>(sock), true);
        door::setNoDelay(sock);
        setSendTimeout(static_cast<std::uintptr_t>(sock), ioSeconds);
        auto conn = std::make_shared<Connection>(Connection{sock, door::makeWakeSocket()});
        if (conn->wake == door::noSocket) {
            std::fprintf(stderr, "http: no wake-up socket for a connection: %s\n", lastSocketErrorText().c_str());
            door::closeSocket(sock);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (!slots_.admit(*conn)) {
            door::closeSocket(conn->wake);
            door::closeSocket(sock);
            break;
        }
        int rc = startThread([self = shared_from_this(), conn] { self->serveConnection(*conn); });
        if (rc != 0) {
            std::fprintf(stderr, "http: no thread for a connection: %s\n", std::strerror(rc));
            slots_.release(*conn);
            door::closeSocket(conn->wake);
            door::closeSocket(sock);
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
    if (broken && !stopping) fail(Error("http: the server stopped accepting connections"));
}

void Server::Impl::serveConnection(Connection& conn) {
    Ending ending = Ending::Done;
    try {
        SocketTransport transport(conn, slots_);
        ending = api::serveConnection(transport, handler_, portText_);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "http: connection: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "http: connection: unknown exception\n");
    }
    if (ending == Ending::Linger) lingerClose(conn.sock);
    // Out of the slots first: nothing may wake a socket after it is closed
    // (its number may already belong to another).
    slots_.release(conn);
    door::closeSocket(conn.sock);
    door::closeSocket(conn.wake);
}

void Server::Impl::shutdown(std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !acceptThread_.joinable()) return;
        stopping_ = true;
    }
    const auto until = Clock::now() + grace;
    door::wake(wake_);  // ends the accept loop
    slots_.stop(until);  // and every wait for a request or a header
    bool acceptEnded = false;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, until, [&] { return !accepting_; });
        acceptEnded = !accepting_;
    }
    if (acceptEnded)
        acceptThread_.join();
    else
        acceptThread_.detach();  // it keeps this Impl alive until it ends
}

Server::Server(HandlerFactory makeHandler, FailureSink onFailure, ServerOptions options)
    : impl_(std::make_shared<Impl>(std::move(makeHandler), std::move(onFailure), std::move(options))) {}

Server::~Server() {
    if (impl_) impl_->shutdown(shutdownGrace);
}

Status Server::start() { return impl_->start(); }

int Server::port() const { return impl_->port(); }

void Server::shutdown(std::chrono::milliseconds grace) { impl_->shutdown(grace); }

}  // namespace orvane::api

#pragma once
// The one door to cpp-httplib: its build settings, its binding of the
// listening socket, and the socket helpers the connection handling needs (the
// library's own, so that no code here knows which OS it runs on). Included by
// server.cpp only. The library never sees a request: reading, parsing and
// answering are connection.cpp's.
#include <cstdint>
#include <string>
#include <string_view>

#include <httplib.h>

// The library's settings come from the orvane_httplib target, so that every
// translation unit that includes it (the installer's client, the tests'
// client) compiles its shared inline functions alike. A listen queue of 128:
// httplib's default of 5 makes a burst of clients (a page opening several
// requests while others poll) wait for SYN retries of a second and more.
static_assert(CPPHTTPLIB_LISTEN_BACKLOG == 128, "cpp-httplib settings missing: link the orvane_httplib target");

namespace orvane::api::door {

using Socket = socket_t;
inline const Socket noSocket = INVALID_SOCKET;

// httplib::Server used only to bind the listening socket (with its options
// and listen queue).
class Engine final : public httplib::Server {
public:
    // The socket bound by bind_to_port, handed over to the caller, who
    // accepts on it and closes it.
    Socket takeListeningSocket() { return svr_sock_.exchange(INVALID_SOCKET); }
};

inline Socket acceptOn(Socket listening) { return ::accept(listening, nullptr, nullptr); }

inline void setNoDelay(Socket sock) {
    int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof(yes));
}

inline std::intptr_t readSome(Socket sock, char* buf, size_t size) {
    return httplib::detail::read_socket(sock, buf, size, CPPHTTPLIB_RECV_FLAGS);
}

inline std::intptr_t writeSome(Socket sock, const char* buf, size_t size) {
    return httplib::detail::send_socket(sock, buf, size, CPPHTTPLIB_SEND_FLAGS);
}

// 1 is SHUT_WR on POSIX and SD_SEND on Windows.
inline void endSending(Socket sock) { ::shutdown(sock, 1); }

inline void closeSocket(Socket sock) {
    httplib::detail::shutdown_socket(sock);
    httplib::detail::close_socket(sock);
}

// A datagram socket on the loopback address connected to itself: once one
// byte has been sent to it, it stays readable for good, so it can end any
// number of waits at once. Nothing else can send to it (a connected datagram
// socket takes datagrams from its peer only). Under Wine, shutting a socket
// down from another thread does not wake a wait on it; this does.
inline Socket makeWakeSocket() {
    Socket sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (sock == INVALID_SOCKET) return sock;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    auto* any = reinterpret_cast<sockaddr*>(&addr);
    if (::bind(sock, any, sizeof(addr)) != 0 || ::getsockname(sock, any, &len) != 0 ||
        ::connect(sock, any, len) != 0) {
        httplib::detail::close_socket(sock);
        return INVALID_SOCKET;
    }
    return sock;
}

inline void wake(Socket wakeSocket) {
    const char byte = 1;
    ::send(wakeSocket, &byte, 1, 0);
}

}  // namespace orvane::api::door

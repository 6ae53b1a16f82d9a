/*
 * Sets options on sockets and waits for them; callers pass them as uintptr_t, and the code casts
 * them back to int descriptors. The two functions about the last error read errno, so they belong
 * directly after the failed call.
 */
#include "api/listen_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <system_error>

namespace orvane::api {

void setListenOptions(std::uintptr_t socket) {
    int yes = 1;
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

void setSendTimeout(std::uintptr_t socket, int seconds) {
    // Zero seconds would mean no limit at all.
    timeval limit{};
    limit.tv_sec = seconds;
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

bool setBlocking(std::uintptr_t socket, bool blocking) {
    int fd = static_cast<int>(socket);
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    // Changes the one bit and keeps the other status flags.
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

bool lastErrorWouldBlock() {
    // ECONNABORTED: the connection was reset before it was taken.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED;
}

SocketReady waitSocket(std::uintptr_t socket, bool forWrite, const std::uintptr_t* wake,
                       int timeoutMs) {
    // Without a wake descriptor the second entry holds -1, which poll ignores.
    pollfd entries[2] = {{static_cast<int>(socket), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
                         {wake ? static_cast<int>(*wake) : -1, POLLIN, 0}};
    int n = 0;
    do {
        n = ::poll(entries, wake ? 2 : 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return SocketReady::Failed;
    if (n == 0) return SocketReady::TimedOut;
    // The socket wins when both are ready. An error or hang-up also sets revents, so Socket can
    // mean that the next call on it will fail.
    return entries[0].revents != 0 ? SocketReady::Socket : SocketReady::Wake;
}

std::string lastSocketErrorText() {
    int code = errno;
    return code == 0 ? std::string() : std::system_category().message(code);
}

}  // namespace orvane::api

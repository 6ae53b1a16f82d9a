/*
 * Winsock side of the listening socket: options, blocking mode, readiness waits and error text.
 * Sockets cross this interface as uintptr_t and are cast back to SOCKET here. The two error
 * helpers read the thread's last Winsock error, so call them right after the failed call, before
 * another one replaces it.
 */
#include "api/listen_socket.h"

#include <winsock2.h>

#include "platform/win32/error_text.h"

namespace orvane::api {

// Takes effect only when set before bind; it keeps other sockets from binding the same address and
// port.
void setListenOptions(std::uintptr_t socket) {
    BOOL yes = TRUE;
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&yes), sizeof(yes));
}

void setSendTimeout(std::uintptr_t socket, int seconds) {
    // Windows takes this timeout as a DWORD of milliseconds, not a timeval: 5 seconds becomes
    // 5000.
    DWORD limitMs = static_cast<DWORD>(seconds) * 1000;
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDTIMEO,
                 reinterpret_cast<const char*>(&limitMs), sizeof(limitMs));
}

bool setBlocking(std::uintptr_t socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ::ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &nonBlocking) == 0;
}

bool lastErrorWouldBlock() {
    // WSAECONNRESET: the connection was reset before it was taken.
    int code = ::WSAGetLastError();
    return code == WSAEWOULDBLOCK || code == WSAECONNRESET;
}

SocketReady waitSocket(std::uintptr_t socket, bool forWrite, const std::uintptr_t* wake,
                       int timeoutMs) {
    WSAPOLLFD entries[2] = {{static_cast<SOCKET>(socket), static_cast<SHORT>(forWrite ? POLLOUT : POLLIN), 0},
                            {wake ? static_cast<SOCKET>(*wake) : INVALID_SOCKET, POLLIN, 0}};
    // Without a wake socket the count is 1, so the placeholder second entry is not polled.
    int n = ::WSAPoll(entries, wake ? 2 : 1, timeoutMs);
    if (n < 0) return SocketReady::Failed;
    if (n == 0) return SocketReady::TimedOut;
    // The socket wins when both are ready. An error or hang-up also sets revents, so Socket does
    // not promise that the next call succeeds.
    return entries[0].revents != 0 ? SocketReady::Socket : SocketReady::Wake;
}

std::string lastSocketErrorText() {
    int code = ::WSAGetLastError();
    return code == 0 ? std::string() : win32::ErrorText(static_cast<unsigned long>(code));
}

}  // namespace orvane::api

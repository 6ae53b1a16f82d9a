/*
 * Winsock versions of the socket option setters and of the error text.
 */
#include "api/listen_socket.h"

#include <winsock2.h>

#include "platform/win32/error_text.h"

namespace orvane::api {

void setListenOptions(std::uintptr_t socket) {
    // Keeps another socket from binding the same port while this one holds it.
    BOOL yes = TRUE;
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&yes), sizeof(yes));
}

void setSendTimeout(std::uintptr_t socket, int seconds) {
    // Winsock takes this timeout in milliseconds, so 5 seconds becomes 5000.
    DWORD limitMs = static_cast<DWORD>(seconds) * 1000;
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDTIMEO,
                 reinterpret_cast<const char*>(&limitMs), sizeof(limitMs));
}

std::string lastSocketErrorText() {
    int code = ::WSAGetLastError();
    return code == 0 ? std::string() : win32::ErrorText(static_cast<unsigned long>(code));
}

}  // namespace orvane::api

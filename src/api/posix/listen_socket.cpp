/*
 * Sets options on sockets passed as plain integers and turns errno into text.
 */
#include "api/listen_socket.h"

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
    timeval limit{};
    limit.tv_sec = seconds;
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

std::string lastSocketErrorText() {
    // Read before anything else, since a later call may overwrite errno; zero gives an empty
    // string.
    int code = errno;
    return code == 0 ? std::string() : std::system_category().message(code);
}

}  // namespace orvane::api

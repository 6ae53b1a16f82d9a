#include "api/listen_socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace orvane::api {

void setListenOptions(std::uintptr_t socket) {
    int yes = 1;
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

std::string lastSocketErrorText() {
    int code = errno;
    return code == 0 ? std::string() : std::system_category().message(code);
}

}  // namespace orvane::api

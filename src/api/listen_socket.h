#pragma once
// What differs between the platforms' listening sockets: declared for the
// server here, made in platform/win32/ and platform/posix/listen_socket.cpp.
#include <cstdint>
#include <string>

namespace orvane::api {

// Applied to the listening socket before bind: the port must never be shared
// with another program. (POSIX: SO_REUSEADDR only, so a restart is not held
// up by TIME_WAIT; Windows: SO_EXCLUSIVEADDRUSE, since SO_REUSEADDR there lets
// another program take over a port that is in use.)
void setListenOptions(std::uintptr_t socket);

// The platform's text of the last failed socket call; read it at once.
std::string lastSocketErrorText();

}  // namespace orvane::api

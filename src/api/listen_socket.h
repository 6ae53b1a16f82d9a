#pragma once
// What differs between the platforms' server sockets.
#include <cstdint>
#include <string>

namespace orvane::api {

// Applied to the listening socket before bind: the port must never be shared
// with another program. (POSIX: SO_REUSEADDR only, so a restart is not held
// up by TIME_WAIT; Windows: SO_EXCLUSIVEADDRUSE, since SO_REUSEADDR there lets
// another program take over a port that is in use.)
void setListenOptions(std::uintptr_t socket);

// Applied to each accepted connection: a send that cannot go on for
// `seconds` fails instead of blocking (a client that stops reading its answer).
void setSendTimeout(std::uintptr_t socket, int seconds);

// The platform's text of the last failed socket call; read it at once.
std::string lastSocketErrorText();

}  // namespace orvane::api

#pragma once
// What differs between the platforms' server sockets: declared for the server
// here, made in platform/win32/ and platform/posix/listen_socket.cpp.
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

// Switches a socket between blocking and non-blocking mode; false on failure.
bool setBlocking(std::uintptr_t socket, bool blocking);

// Whether the last failed socket call only found nothing to do yet (a
// non-blocking accept without a connection).
bool lastErrorWouldBlock();

enum class SocketReady { Socket, Wake, TimedOut, Failed };

// Blocks in the OS until `socket` can be read (or, with `forWrite`, written),
// `wake` (when given) can be read, or `timeoutMs` passes (-1: no limit).
// Readiness of `socket` wins when both are ready.
SocketReady waitSocket(std::uintptr_t socket, bool forWrite, const std::uintptr_t* wake,
                       int timeoutMs);

// The platform's text of the last failed socket call; read it at once.
std::string lastSocketErrorText();

}  // namespace orvane::api

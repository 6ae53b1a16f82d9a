#pragma once
// One client connection's requests, one after another: each request's line
// and header are read within fixed bounds, its body is framed (length or
// chunked, with a short limit on a chunk's size line), the handler answers and
// the answer is written. It knows nothing of sockets or of the agent: a
// Transport moves the bytes and owns every wait.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/http.h"

namespace orvane::api {

// What a read waits for.
enum class Phase {
    Idle,    // the first byte of the next request (the keep-alive wait)
    Header,  // the rest of a request's header, which has a deadline of its own
    Body,    // a body: each read waits a bounded time
};

class Transport {
public:
    virtual ~Transport() = default;
    // A request's first byte has arrived: its header's deadline starts now.
    virtual void beginRequest() = 0;
    // Up to `size` bytes: 0 once the client has closed its side, negative on
    // failure or when the phase's wait ended (time, server stop, eviction).
    virtual std::intptr_t receive(char* buf, size_t size, Phase phase) = 0;
    // Writes all of `bytes`; false on failure.
    virtual bool send(std::string_view bytes) = 0;
};

namespace limits {
// The request line and header lines together, up to the blank line.
inline constexpr size_t headerBytes = 1024 * 1024;
// A request line longer than this is answered 414.
inline constexpr size_t requestLine = 8192;
// Header fields kept per request; more are answered 431.
inline constexpr size_t headerFields = 100;
// A chunk's size line with its extensions, and each trailer line.
inline constexpr size_t chunkLine = 256;
// A body the handler left unread is read and dropped up to this much, so that
// the connection can go on; past it the connection closes.
inline constexpr uint64_t drain = 64 * 1024;
// Requests on one connection.
inline constexpr size_t requestsPerConnection = 1000;
// The numbers the Keep-Alive header of an answer states.
inline constexpr int keepAliveSeconds = 5;
}  // namespace limits

enum class Ending {
    Done,    // the client, the server or the limit ended the connection
    Linger,  // an answer left part of a request unread: drain before closing
};

// Serves requests until the connection ends. `port` is the listening port's
// text, for the host check of answers to requests that never reach `handler`.
Ending serveConnection(Transport& transport, const Handler& handler, std::string_view port);

}  // namespace orvane::api

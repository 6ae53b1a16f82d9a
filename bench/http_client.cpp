/*
 * Sends blocking GET requests to a port on the loopback address and keeps the connection open
 * between them. get connects when there is no socket, sends the request, then reads one response
 * through buffer_, which can already hold bytes received earlier. A failure closes the socket and
 * empties the buffer, so the next get starts on a new connection.
 */
#include "bench/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace orvane::bench {

KeepAliveClient::~KeepAliveClient() { closeSocket(); }

void KeepAliveClient::closeSocket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Bytes left from the old connection would otherwise be read as the start of the next
    // response.
    buffer_.clear();
}

bool KeepAliveClient::connectOnce() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        closeSocket();
        return false;
    }
    return true;
}

int KeepAliveClient::get(const std::string& path, std::string* body) {
    if (fd_ < 0 && !connectOnce()) return -1;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(port_) + "\r\nConnection: keep-alive\r\n\r\n";
    // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising SIGPIPE.
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        closeSocket();
        return -1;
    }
    int status = -1;
    if (!readResponse(status, body)) {
        closeSocket();
        return -1;
    }
    return status;
}

bool KeepAliveClient::readResponse(int& status, std::string* body) {
    char chunk[65536];
    size_t headerEnd;
    while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
    const std::string head = buffer_.substr(0, headerEnd);
    status = std::atoi(head.c_str() + 9);  // "HTTP/1.1 200"
    size_t length = 0;
    bool closing = false;
    size_t pos = 0;
    // The first match is the end of the status line, so names are compared only at the start of a
    // header line. Without a Content-Length the body counts as empty.
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        if (strncasecmp(head.c_str() + pos, "content-length:", 15) == 0)
            length = std::strtoul(head.c_str() + pos + 15, nullptr, 10);
        if (strncasecmp(head.c_str() + pos, "connection: close", 17) == 0) closing = true;
    }
    const size_t total = headerEnd + 4 + length;
    while (buffer_.size() < total) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
    if (body) *body = buffer_.substr(headerEnd + 4, length);
    buffer_.erase(0, total);
    // Closing comes after the body is copied out, because closeSocket clears buffer_.
    if (closing) closeSocket();
    return true;
}

}  // namespace orvane::bench

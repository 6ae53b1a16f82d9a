/*
 * Turns read(2) and write(2) into calls that finish the whole job or return one formatted error.
 * Both loops hand errno to sysError at once, before a later call can change it.
 */
#include "platform/posix/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orvane::posix {

Error sysError(std::string_view op, const fsx::Path& path, int err) {
    std::string message = std::string(op) + " " + fsx::PathToUtf8(path) + ": " + std::strerror(err);
    return Error(std::move(message), err == ENOENT ? ErrorKind::NotFound : ErrorKind::Other);
}

Status writeAll(int fd, std::string_view bytes, const fsx::Path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("write", path, errno);
        }
        // Only the bytes the kernel took are dropped: 10 bytes with 4 written leaves 6 for the
        // next pass.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
}

Status readAll(int fd, const fsx::Path& path, const std::function<Status(std::string_view)>& sink) {
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return std::nullopt;
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("read", path, errno);
        }
        // The view points into buf, which the next read overwrites, so a sink must copy whatever
        // it wants to keep.
        if (auto err = sink(std::string_view(buf, static_cast<size_t>(n)))) return err;
    }
}

}  // namespace orvane::posix

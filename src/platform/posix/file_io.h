#pragma once
// The POSIX file calls every part of the Linux build makes the same way:
// errors in the "op path: text" form, reads and writes that go on after
// interrupted or partial calls.
#include <functional>
#include <string_view>

#include "core/fsx/fsx.h"
#include "core/result.h"

namespace orvane::posix {

// "op path: system text"; ENOENT is ErrorKind::NotFound.
Error sysError(std::string_view op, const fsx::Path& path, int err);

// Writes every byte to fd; `path` names it in an error.
Status writeAll(int fd, std::string_view bytes, const fsx::Path& path);

// Reads fd to its end, handing each block read to `sink` (which may stop the
// read with an error of its own).
Status readAll(int fd, const fsx::Path& path, const std::function<Status(std::string_view)>& sink);

}  // namespace orvane::posix

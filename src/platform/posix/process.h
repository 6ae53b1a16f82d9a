#pragma once
// Starting programs without a shell, and the running executable's path.
#include <string>
#include <vector>

#include "core/fsx/fsx.h"
#include "core/result.h"

namespace orvane::posix {

// Starts a program found on PATH (or by its path) with `args`, in a session
// of its own, with no descriptors of ours but /dev/null as its standard
// streams; it is not waited for.
Status spawnDetached(const std::string& program, const std::vector<std::string>& args);
// Runs a program found on PATH and waits until it ends; an error when it
// could not be started.
Status runAndWait(const std::string& program, const std::vector<std::string>& args);

// The running executable's path.
Result<fsx::Path> runningExecutable();

}  // namespace orvane::posix

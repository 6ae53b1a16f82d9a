#pragma once
// The platform part of Killable (killable_posix.cpp, killable_win32.cpp).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "killable.h"

namespace orvane::reliability {

struct Killable::Process {
    static Result<std::unique_ptr<Process>> spawn(const std::string& program,
                                                  const std::vector<std::string>& args);
    ~Process();
    // Blocks for output; 0 at the end of the pipe.
    size_t read(char* buffer, size_t size);
    // Kills the child at once and reaps it; harmless when it already ended.
    void terminate();

    struct Handles;
    std::unique_ptr<Handles> h;
};

}  // namespace orvane::reliability

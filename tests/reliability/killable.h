#pragma once
// A child process whose standard output is a stream of decimal numbers, one a
// line, and that can be killed outright: SIGKILL on POSIX, TerminateProcess on
// Windows. A reader thread collects the numbers until the pipe ends.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"

namespace orvane::reliability {

class Killable {
public:
    static Result<std::unique_ptr<Killable>> start(const std::string& program,
                                                   const std::vector<std::string>& args);
    ~Killable();
    Killable(const Killable&) = delete;
    Killable& operator=(const Killable&) = delete;

    // The first number the child wrote, waiting at most `limit`.
    std::optional<int64_t> readNumber(std::chrono::milliseconds limit);
    // Kills the child, waits for it to end and for its output to be read.
    void kill();
    // The largest number read so far (0 when none).
    int64_t lastNumber();

private:
    struct Process;  // per platform
    explicit Killable(std::unique_ptr<Process> process);
    void collect();

    std::unique_ptr<Process> process_;
    std::mutex m_;
    std::condition_variable cv_;
    bool any_ = false;
    int64_t first_ = 0;
    int64_t last_ = 0;
    bool ended_ = false;
    std::thread reader_;
};

}  // namespace orvane::reliability

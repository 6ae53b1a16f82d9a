/*
 * Turns a child's output into numbers that another thread can wait for. start() spawns the
 * process, and the constructor runs collect() on a reader thread, which updates the counters under
 * m_ and signals cv_. kill() joins that thread, so lastNumber() is final once it returns.
 */
#include <string_view>

#include "killable.h"
#include "killable_process.h"

namespace orvane::reliability {

Killable::Killable(std::unique_ptr<Process> process) : process_(std::move(process)) {
    reader_ = std::thread([this] { collect(); });
}

Killable::~Killable() {
    kill();
}

Result<std::unique_ptr<Killable>> Killable::start(const std::string& program,
                                                  const std::vector<std::string>& args) {
    auto process = Process::spawn(program, args);
    if (!process) return process.error();
    return std::unique_ptr<Killable>(new Killable(std::move(*process)));
}

void Killable::collect() {
    std::string line;
    char buffer[4096];
    for (;;) {
        size_t n = process_->read(buffer, sizeof buffer);
        if (n == 0) break;
        for (char c : std::string_view(buffer, n)) {
            // Only a line ended by a newline is parsed: if the kill cuts 123 off after 12, the 12
            // stays in line and is dropped.
            if (c != '\n') {
                line += c;
                continue;
            }
            int64_t k = std::stoll(line);
            line.clear();
            std::lock_guard lock(m_);
            if (!any_) first_ = k;
            any_ = true;
            if (k > last_) last_ = k;
            cv_.notify_all();
        }
    }
    std::lock_guard lock(m_);
    ended_ = true;
    cv_.notify_all();
}

std::optional<int64_t> Killable::readNumber(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, limit, [&] { return any_ || ended_; });
    if (!any_) return std::nullopt;
    return first_;
}

void Killable::kill() {
    if (!reader_.joinable()) return;
    process_->terminate();
    // The join can finish because the child's death ends the pipe, which makes read() return 0.
    reader_.join();
}

int64_t Killable::lastNumber() {
    std::lock_guard lock(m_);
    return last_;
}

}  // namespace orvane::reliability

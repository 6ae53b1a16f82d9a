// Kills a process in the middle of its saves, again and again, and checks
// after every kill that the workspace and the saved macro still load: either
// the copy from before the kill or the one being written, never an error and
// never an empty list where a macro was.
//
//   orvane-crash-safety DIR KILLS    drive: start a writer, kill it, check; KILLS times
//   orvane-crash-safety --writer DIR FIRST
//                                    write macro FIRST, FIRST+1, ... until killed
//
// The writer is this program started again; it is killed with SIGKILL on
// POSIX and TerminateProcess on Windows (under Wine), so no destructor,
// flush or handler of its own runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "core/profiles/profiles.h"
#include "core/storage/workspace.h"
#include "killable.h"

namespace {

using namespace orvane;
namespace fs = std::filesystem;

constexpr std::string_view profileName = "저장 중단 시험";

// Macro number k: 1 + k % 97 clicks, all carrying k, so a mix of two macros
// or a cut-off list can never pass for a whole one.
timeline::Events macro(int64_t k) {
    timeline::Events list;
    for (int64_t i = 0; i <= k % 97; ++i)
        list.push_back({"click", k % 100000, i, "left", 0, 0, i % 50, 0});
    return list;
}

profiles::Settings settingsOf(int64_t k) {
    return std::map<std::string, double>{{"clickRepeat", double(1 + k % 10000)}, {"recordSpeed", 1.5}};
}

// The k a loaded list was written as; -1 when it is no macro of this program.
int64_t numberOf(const timeline::Events& list) {
    if (list.empty()) return -1;
    int64_t k = list.front().X;
    for (int64_t candidate = k; candidate < 1'000'000; candidate += 100000)
        if (macro(candidate) == list) return candidate;
    return -1;
}

int writer(const fs::path& dir, int64_t first) {
    for (int64_t k = first;; ++k) {
        // The number goes out before the saves, so the driver knows the
        // newest macro that may be on disk.
        std::printf("%lld\n", static_cast<long long>(k));
        std::fflush(stdout);
        if (auto err = storage::Save(dir / "workspace.json", macro(k))) {
            std::fprintf(stderr, "save: %s\n", err->message().c_str());
            return 1;
        }
        if (auto err = profiles::SaveWithSettings(dir / "profiles", profileName, macro(k), settingsOf(k))) {
            std::fprintf(stderr, "profile save: %s\n", err->message().c_str());
            return 1;
        }
    }
}

struct Seen {
    int64_t workspace = 0;  // 0: nothing saved yet
    int64_t profile = 0;
};

// Fails with a message unless the stores hold macro `before` or a newer one
// up to `newest`.
std::string check(const fs::path& dir, Seen& seen, int64_t newest) {
    auto ws = storage::Load(dir / "workspace.json");
    if (!ws) return "workspace load failed: " + ws.error().message();
    if (ws->empty()) {
        if (seen.workspace != 0) return "workspace came back empty after macro " + std::to_string(seen.workspace);
    } else {
        int64_t k = numberOf(*ws);
        if (k < seen.workspace || k > newest) return "workspace holds no expected macro (" + std::to_string(k) + ")";
        seen.workspace = k;
    }
    auto p = profiles::LoadWithSettings(dir / "profiles", profileName);
    if (!p) {
        if (seen.profile == 0 && p.error().notFound()) return {};
        return "profile load failed: " + p.error().message();
    }
    int64_t k = numberOf(p->Events);
    if (k < seen.profile || k > newest) return "profile holds no expected macro (" + std::to_string(k) + ")";
    if (p->Settings != settingsOf(k)) return "profile settings do not belong to macro " + std::to_string(k);
    seen.profile = k;
    return {};
}

int drive(const char* self, const fs::path& dir, int kills) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937 rng(std::random_device{}());
    Seen seen;
    int64_t next = 1;
    int advanced = 0;  // kills after which a newer macro than before was found
    for (int round = 1; round <= kills; ++round) {
        auto launch = reliability::Killable::start(self, {"--writer", dir.string(), std::to_string(next)});
        if (!launch) {
            std::fprintf(stderr, "cannot start the writer: %s\n", launch.error().message().c_str());
            return 1;
        }
        reliability::Killable& child = **launch;
        // Once the first macro number arrives, the writer is inside its loop.
        auto started = child.readNumber(std::chrono::seconds(30));
        if (!started) {
            std::fprintf(stderr, "round %d: the writer did not start\n", round);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(rng)));
        child.kill();
        int64_t newest = child.lastNumber();
        const Seen before = seen;
        if (auto failure = check(dir, seen, newest); !failure.empty()) {
            std::fprintf(stderr, "round %d: %s\n", round, failure.c_str());
            return 1;
        }
        if (seen.workspace != before.workspace || seen.profile != before.profile) ++advanced;
        next = newest + 1;
    }
    std::printf("crash-safety: %d kills, nothing lost; %d found a newer macro; last started %lld "
                "(workspace holds %lld, profile %lld)\n",
                kills, advanced, static_cast<long long>(next - 1), static_cast<long long>(seen.workspace),
                static_cast<long long>(seen.profile));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--writer") return writer(argv[2], std::atoll(argv[3]));
    if (argc == 3) return drive(argv[0], argv[1], std::atoi(argv[2]));
    std::fprintf(stderr, "usage: %s DIR KILLS | --writer DIR FIRST\n", argv[0]);
    return 2;
}

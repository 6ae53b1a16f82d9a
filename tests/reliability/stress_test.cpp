// Many clients at once against the agent on the fake desktop, over loopback:
// record, stop, play, overlay, the active macro, the library and the status,
// fired at random for a bounded time. Every answer must be one the endpoint
// documents, and at the end the agent must be idle with nothing held down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../unit/api/fixture.h"
#include "core/jsonio/json.h"
#include "core/os_name.h"
#include "platform/input_codes.h"

namespace orvane::apitest {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t WM_KEYDOWN = platform::wm::KeyDown, WM_KEYUP = platform::wm::KeyUp;

// One kind of request and the answers it may get: status -> the exact
// messages of a failure (empty: the status alone is enough).
struct Op {
    std::string name;
    std::string method, path;
    std::map<int, std::set<std::string>> answers;
};

const std::string busyRecord = "녹화/재생이 이미 진행 중입니다\n";
const std::string busyPlay = "현재 다른 작업이 진행 중입니다\n";
const std::string busyOverlay = "다른 작업이 진행 중입니다\n";
const std::string busy = "Busy\n";

std::vector<Op> operations() {
    return {
        {"record", "POST", "/api/record",
         {{200, {}}, {409, {busyRecord, std::string(os::desktopName()) + " 녹화 준비 시간이 초과되었습니다\n", "녹화 시작 실패\n"}}}},
        {"stop", "POST", "/api/stop", {{200, {}}}},
        {"play", "POST", "/api/play",
         {{200, {}},
          {409, {busyPlay, "재생할 동작이 없습니다\n", "긴급 중지 단축키를 준비하지 못했습니다\n",
                 "F8 단축키 등록 실패\n"}}}},
        {"overlay", "POST", "/api/overlay",
         {{200, {}},
          {409, {busyOverlay, "좌표 배치 화면을 열지 못했습니다\n", "좌표 배치 시작 실패\n", "F8 단축키 등록 실패\n"}}}},
        {"events-get", "GET", "/api/events", {{200, {}}}},
        {"events-post", "POST", "/api/events", {{200, {}}, {409, {busy}}}},
        {"profile-save", "POST", "/api/profiles/save", {{200, {}}, {409, {busy}}}},
        {"profile-load", "POST", "/api/profiles/load", {{200, {}}, {400, {}}, {409, {busy}}}},
        {"profile-delete", "POST", "/api/profiles/delete", {{200, {}}, {400, {}}}},
        {"profiles", "GET", "/api/profiles", {{200, {}}}},
        {"status", "GET", "/api/status", {{200, {}}}},
    };
}

// A short macro that presses keys and buttons and sometimes leaves one of
// each down, so that a stop in the middle has something to release.
std::string macroBody(std::mt19937& rng) {
    timeline::Events list;
    int steps = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int i = 0; i < steps; ++i) {
        timeline::Event e;
        switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
            case 0: e = {"key_down", 0, 0, "", 65 + i % 20, 0, 1, 0}; break;
            case 1: e = {"key_up", 0, 0, "", 65 + i % 20, 0, 1, 0}; break;
            case 2: e = {"mouse_down", 10 * i, 20, "left", 0, 0, 2, 0}; break;
            case 3: e = {"click", 5, 5 * i, "right", 0, 0, 0, 0}; break;
            default: e = {"wait", 0, 0, "", 0, 0, 0, 3}; break;
        }
        list.push_back(e);
    }
    return eventsBody(list);
}

std::string bodyFor(const Op& op, std::mt19937& rng) {
    const int n = std::uniform_int_distribution<int>(0, 2)(rng);
    const std::string name = "\"스트레스 " + std::to_string(n) + "\"";
    if (op.name == "play")
        return "{\"repeat\":" + std::to_string(1 + n) + ",\"speed\":" + (n ? "10" : "2") + ",\"countdown\":0}";
    if (op.name == "events-post") return macroBody(rng);
    if (op.name == "profile-save") return "{\"name\":" + name + ",\"settings\":{\"clickRepeat\":3}}";
    if (op.name.starts_with("profile-")) return "{\"name\":" + name + "}";
    return "";
}

int stressSeconds() {
    const char* s = std::getenv("ORVANE_STRESS_SECONDS");
    return s ? std::max(1, std::atoi(s)) : 4;
}

class Stress : public ApiTest {};

TEST_F(Stress, RandomRequestsFromManyThreadsGetDocumentedAnswersAndLeaveNothingHeld) {
    const auto ops = operations();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(stressSeconds());
    std::atomic<int> served{0};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            std::mt19937 rng(1000 + t);
            Client client(port, /*keepAlive=*/t % 2 == 0);
            while (std::chrono::steady_clock::now() < until) {
                const Op& op = ops[std::uniform_int_distribution<size_t>(0, ops.size() - 1)(rng)];
                Call call{op.method, op.path, op.method == "POST" ? guardHeaders() : HeaderList{},
                          bodyFor(op, rng)};
                Reply reply = client.send(call);
                ++served;
                auto allowed = op.answers.find(reply.status);
                bool ok = allowed != op.answers.end() &&
                          (allowed->second.empty() || allowed->second.count(reply.body));
                if (reply.status == 200 && op.name == "status") {
                    auto doc = jsonio::ParseWhole(reply.body);
                    const jsonio::Json* m = doc ? jsonio::Member(*doc, "mode") : nullptr;
                    static const std::set<std::string> modes{"idle", "recording", "playing", "overlay"};
                    ok = ok && m && m->is_string() && modes.count(m->get<std::string>());
                }
                if (!ok) {
                    std::lock_guard lock(failuresMutex);
                    failures.push_back(op.name + " -> " + std::to_string(reply.status) + " " + reply.body);
                }
                // User input now and then, which the recorder takes while recording.
                if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
                    desktop.hooks.userKey(WM_KEYDOWN, 0x41);
                    desktop.hooks.userKey(WM_KEYUP, 0x41);
                }
            }
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " unexpected answers, first: " << failures.front();
    EXPECT_GT(served.load(), 0);

    // The stop answers once the agent is idle; the UI thread takes down F8 and
    // the hooks just after, and the last run releases what it held as it ends.
    EXPECT_EQ(post("/api/stop").status, 200);
    const auto settled = [&] {
        return mode() == agent::Mode::Idle && desktop.injector.heldKeys().empty() && desktop.injector.heldButtons().empty() &&
               !desktop.hotkeys.hotkeyRegistered() && !desktop.hooks.hooksInstalled();
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline && !settled()) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(mode(), agent::Mode::Idle);
    EXPECT_TRUE(desktop.injector.heldKeys().empty());
    EXPECT_TRUE(desktop.injector.heldButtons().empty());
    EXPECT_FALSE(desktop.hotkeys.hotkeyRegistered());
    EXPECT_FALSE(desktop.hooks.hooksInstalled());
    Reply status = get("/api/status");
    EXPECT_EQ(status.status, 200);
    EXPECT_NE(status.body.find("\"mode\":\"idle\""), std::string::npos) << status.body;
    std::printf("stress: %d requests answered\n", served.load());
}

}  // namespace
}  // namespace orvane::apitest

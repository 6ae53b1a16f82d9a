#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

#include "agent/recorder.h"
#include "core/storage/workspace.h"
#include "harness.h"

namespace orvane {
namespace {

using test::Harness;

TEST(AgentState, StopAllWhileIdleSavesNothing) {
    Harness h;
    h.start();
    h.agent.stopAll();
    h.desktop.loop.sync();
    EXPECT_FALSE(h.workspaceExists());
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
}

TEST(AgentState, StopAllCallsThePlaybackStopOnce) {
    Harness h;
    h.start();
    std::atomic<int> calls{0};
    ASSERT_FALSE(h.agent.start({.mode = agent::Mode::Playing,
                                .busy = "busy",
                                .noReply = "no reply",
                                .run = 1,
                                .cancel = [&] { ++calls; }}));
    h.agent.stopAll();
    h.agent.stopAll();
    // The first stop uses up the cancel function, so the second finds the agent idle and calls
    // nothing.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(h.workspaceExists());
}

TEST(AgentState, AStartThatTimedOutStopsOnlyItsOwnRun) {
    Harness h;  // no UI thread yet: the first start's hand-off is never answered
    std::atomic<int> firstStops{0};
    auto first = std::async(std::launch::async, [&] {
        return h.agent.start({.mode = agent::Mode::Playing,
                              .busy = "busy",
                              .noReply = "no reply",
                              .run = 1,
                              .cancel = [&] { ++firstStops; }});
    });
    ASSERT_TRUE(test::eventually([&] { return h.mode() == agent::Mode::Playing; }));
    // Stopped by the user; a recording starts while the first start still waits.
    h.agent.stopAll();
    // The UI thread starts after the first run was stopped, so the recording is the start that it
    // can bring up.
    h.start();
    ASSERT_FALSE(agent::startRecord(h.agent));
    Status timedOut = first.get();  // after handOffTimeout
    ASSERT_TRUE(timedOut.has_value());
    EXPECT_EQ(timedOut->message(), "no reply");
    // The one call came from stopAll. The failing start must neither cancel its run again nor end
    // the recording that has replaced it.
    EXPECT_EQ(firstStops, 1);
    EXPECT_EQ(h.mode(), agent::Mode::Recording);
    h.agent.stopAll();
}

TEST(ReplySlot, ANewRequestEndsTheWaitOfTheOneItAbandons) {
    agent::ReplySlot slot;
    auto first = slot.arm();
    auto waited = std::async(std::launch::async, [&] { return slot.wait(first, std::chrono::seconds(60)); });
    // Armed again and again, so that one arm comes after the wait has begun.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The short wait paces the loop, and the deadline ends it if the wait is not released.
    while (waited.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < end)
        (void)slot.arm();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the abandoned request still waits";
    // An empty result means that no reply came, which differs from a reply without an error.
    EXPECT_FALSE(waited.get().has_value());
}

TEST(AgentState, StoppingARecordingWithoutStepsSavesAnEmptyMacro) {
    Harness h;
    h.start();
    // A macro with one step is on disk beforehand, so an empty file afterwards proves that the
    // stop overwrote it.
    ASSERT_FALSE(storage::Save(h.dir / "workspace.json", {test::key("key_down", 5)}));
    ASSERT_FALSE(agent::startRecord(h.agent));
    h.agent.stopAll();
    auto saved = storage::Load(h.dir / "workspace.json");
    ASSERT_TRUE(saved.ok());
    EXPECT_TRUE(saved->empty());
}

TEST(AgentState, CurrentErrorPrefersTheStoredText) {
    Harness h;
    EXPECT_EQ(h.agent.currentError("fallback").message(), "fallback");
    h.agent.markErr(Error("stored"));
    EXPECT_EQ(h.agent.currentError("fallback").message(), "stored");
    EXPECT_EQ(h.lastError(), "stored");  // reading it never clears it
    // Passing no error leaves the stored one in place; it does not clear it.
    h.agent.markErr(std::nullopt);
    EXPECT_EQ(h.lastError(), "stored");
}

TEST(AgentState, FailedAutosaveBecomesTheLastError) {
    auto dir = test::freshDir("autosave");
    std::ofstream(dir / "file") << "not a folder";
    platform::fake::FakeDesktop desktop(dir / "file");  // the workspace's folder is a file
    agent::Agent agent(desktop.roles());
    agent.persistActive();
    const std::string err = agent.status().lastError;
    EXPECT_EQ(err.rfind("매크로 자동 저장 실패: ", 0), 0u) << err;
    std::filesystem::remove_all(dir);
}

TEST(AgentState, TokenIs64LowerHexDigits) {
    auto a = agent::newToken(), b = agent::newToken();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 64u);
    EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*a, *b);
}

TEST(ReplySlot, DeliversOnlyToItsOwnRequest) {
    agent::ReplySlot slot;
    auto first = slot.arm();
    auto second = slot.arm();  // the first was abandoned
    // The late answer comes first on purpose: if the slot took it, the second request would
    // receive the error "late".
    slot.acknowledge(first, Error("late"));
    slot.acknowledge(second, std::nullopt);
    auto reply = slot.wait(second, std::chrono::milliseconds(10));
    ASSERT_TRUE(reply);
    // The outer value says that a reply came, the inner one that it holds no error.
    EXPECT_FALSE(*reply);
    EXPECT_FALSE(slot.wait(first, std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace orvane

// Starting a run's thread can fail (the system is out of threads or address
// space). Linux only: the failure is made by giving new threads a default
// stack no address space holds.
#include <gtest/gtest.h>

#include <pthread.h>

#include <system_error>
#include <thread>

#include "agent/player.h"
#include "agent/run_report.h"
#include "harness.h"

namespace orvane {
namespace {

using test::Harness;
using test::key;

agent::RunFigures figures(Harness& h) {
    const auto run = h.agent.lastRun();
    return run ? run->figures() : agent::RunFigures{};
}

// While it lives, new threads cannot start: their default stack is one no
// address space holds. `works` says whether a start really fails here.
class NoNewThreads {
public:
    NoNewThreads() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_init(&huge_);
        pthread_attr_setstacksize(&huge_, size_t{1} << 46);
        if (pthread_setattr_default_np(&huge_) != 0) return;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            works = true;
        }
    }
    ~NoNewThreads() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&huge_);
        pthread_attr_destroy(&saved_);
    }
    bool works = false;

private:
    pthread_attr_t saved_{}, huge_{};
};

// A thread that cannot start (the system is out of threads or memory): the
// start is undone and refused like any other start that cannot go ahead, so
// the agent is not left "playing" with no run and F8 taken.
TEST(Play, AFailedThreadStartUndoesTheStart) {
    Harness h;
    h.start();
    h.setEvents({key("key_down", 65)});
    Status refused;
    {
        NoNewThreads none;
        if (!none.works) GTEST_SKIP() << "thread starts cannot be made to fail here";
        refused = agent::play(h.agent, {1, 1, 0});
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->message().starts_with("재생을 시작하지 못했습니다: ")) << refused->message();
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
    EXPECT_FALSE(h.agent.runArmed());
    EXPECT_EQ(figures(h).ended, agent::RunEnd::Failed);
    EXPECT_EQ(figures(h).error, refused->message());
    // The agent can play again.
    h.desktop.clock.useVirtualWaits();
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    EXPECT_EQ(h.desktop.injector.injections().size(), 2u);  // the press, its release at the end
}

// The global keys start their actions on threads of their own: a start that
// fails so ends that action with a message, never the UI loop (and the stop
// key with it).
TEST(GlobalKeys, AKeyWhoseThreadCannotStartLeavesTheLoopRunning) {
    Harness h;
    h.start();
    h.setEvents({key("key_down", 65), key("key_up", 65)});
    {
        NoNewThreads none;
        if (!none.works) GTEST_SKIP() << "thread starts cannot be made to fail here";
        h.desktop.hotkeys.pressKey(0x75);  // F6, the play key
        h.desktop.loop.sync();
    }
    EXPECT_TRUE(h.lastError().starts_with("F6 키로 시작하지 못했어요: ")) << h.lastError();
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    h.desktop.hotkeys.pressKey(0x75);
    EXPECT_TRUE(test::eventually([&] { return h.desktop.injector.injections().size() == 2; }));
}

}  // namespace
}  // namespace orvane

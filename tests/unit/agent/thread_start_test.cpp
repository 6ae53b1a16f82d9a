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

// A thread that cannot start (the system is out of threads or memory): the
// start is undone and refused like any other start that cannot go ahead, so
// the agent is not left "playing" with no run and F8 taken.
TEST(Play, AFailedThreadStartUndoesTheStart) {
    Harness h;
    h.start();
    h.setEvents({key("key_down", 65)});
    pthread_attr_t saved, huge;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t{1} << 46);  // no address space holds this stack
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    bool probeFailed = false;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error&) {
        probeFailed = true;
    }
    Status refused;
    if (probeFailed) refused = agent::play(h.agent, {1, 1, 0});
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    if (!probeFailed) GTEST_SKIP() << "thread starts cannot be made to fail here";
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

}  // namespace
}  // namespace orvane

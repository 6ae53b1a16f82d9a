// The UI loop: post() from any thread wakes it through the eventfd, messages
// keep their order and parameter, and the handler ends the loop.
#include "support.h"

namespace orvane::x11::test {
namespace {

class Loop : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        openDesktop(desktop);
        if (HasFatalFailure()) return;
    }
    std::unique_ptr<X11Desktop> desktop;
};

TEST_F(Loop, PostsFromManyThreadsArriveInTheirOrder) {
    UiThread ui(*desktop);
    constexpr uint32_t base = 0x9100;
    constexpr int perThread = 200;
    std::vector<std::thread> posters;
    for (uint32_t t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) desktop->loop.post(base + t, static_cast<uint64_t>(i));
        });
    for (auto& p : posters) p.join();
    ASSERT_TRUE(eventually([&] { return ui.messages().size() == 4 * perThread; }));
    std::vector<uint64_t> next(4, 0);
    for (auto [msg, wParam] : ui.messages()) {
        ASSERT_GE(msg, base);
        ASSERT_LT(msg, base + 4);
        EXPECT_EQ(wParam, next[msg - base]++) << "thread " << msg - base;
    }
}

TEST_F(Loop, PostsBeforeTheLoopIsBoundAreDropped) {
    desktop->loop.post(0x9200, 1);
    UiThread ui(*desktop);
    desktop->loop.post(0x9201, 2);
    ASSERT_TRUE(eventually([&] { return !ui.messages().empty(); }));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0], std::make_pair(uint32_t(0x9201), uint64_t(2)));
}

TEST_F(Loop, IdleLoopWakesForAPost) {
    UiThread ui(*desktop);
    ui.call([] {});  // the loop has run and is waiting in poll()
    desktop->loop.post(0x9300, 7);
    EXPECT_TRUE(eventually([&] { return ui.messages().size() == 1; }, 2000ms));
}

TEST_F(Loop, HandlerEndsTheLoop) {
    std::atomic<bool> ended{false};
    std::thread loop([&] {
        desktop->loop.bindUiThread();
        desktop->loop.run([](uint32_t msg, uint64_t) { return msg != 0x9400; });
        ended = true;
    });
    EXPECT_TRUE(eventually([&] {
        desktop->loop.post(0x9400);  // posts made before the bind are dropped: repeat
        return ended.load();
    }));
    loop.join();
}

}  // namespace
}  // namespace orvane::x11::test

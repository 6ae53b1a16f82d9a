#include <gtest/gtest.h>

#include "agent/image_wait.h"
#include "agent/player.h"
#include "agent/run_report.h"
#include "core/text/base64.h"
#include "core/vision/png.h"
#include "harness.h"

namespace orvane {
namespace {

using test::Harness;
using test::key;

timeline::Event imageWait() {
    timeline::Event e;
    e.Type = "wait_image";
    e.Image = text::Base64Encode(vision::EncodePng(vision::Image(4, 4).view()).value());
    e.Until = "appears";
    e.Ms = 1000;
    return e;
}

timeline::Event in(int64_t x, int64_t y, int64_t w, int64_t h) {
    timeline::Event e = imageWait();
    e.X = x, e.Y = y, e.W = w, e.H = h;
    return e;
}

TEST(ImageWaitArea, IsTheStepsRectangleOnTheScreenOrTheWholeScreen) {
    const agent::LookArea screen{-1920, 0, 3840, 1080};  // a monitor left of the main one
    EXPECT_EQ(agent::lookArea(in(0, 0, 0, 0), screen), screen);
    EXPECT_EQ(agent::lookArea(in(100, 50, 400, 300), screen), (agent::LookArea{100, 50, 400, 300}));
    EXPECT_EQ(agent::lookArea(in(-2000, -10, 400, 300), screen), (agent::LookArea{-1920, 0, 320, 290}));
    EXPECT_EQ(agent::lookArea(in(1800, 1000, 400, 300), screen), (agent::LookArea{1800, 1000, 120, 80}));
    EXPECT_TRUE(agent::lookArea(in(5000, 0, 400, 300), screen).empty());
    EXPECT_TRUE(agent::lookArea(in(0, -400, 400, 300), screen).empty());
}

TEST(ImageWaitLooks, ComeEvery10msOrTwentyTimesWhatALookCosts) {
    using std::chrono::microseconds, std::chrono::milliseconds;
    EXPECT_EQ(agent::lookEvery(microseconds(200)), milliseconds(10));
    EXPECT_EQ(agent::lookEvery(microseconds(500)), milliseconds(10));
    EXPECT_EQ(agent::lookEvery(milliseconds(4)), milliseconds(80));
    EXPECT_EQ(agent::lookEvery(milliseconds(60)), milliseconds(250));
}

TEST(ImageWaitAction, LandsAtTheCentreOfThePlacePlusTheOffset) {
    timeline::Event e = imageWait();
    e.Dx = -3, e.Dy = 12;
    const vision::Found f = agent::onScreen({0.97, 10, 20, 64, 48, 100}, {100, 200, 400, 300});
    EXPECT_EQ(f.X, 110);
    EXPECT_EQ(f.Y, 220);
    const auto at = agent::actionPoint(f, e);
    EXPECT_EQ(at.X, 110 + 32 - 3);
    EXPECT_EQ(at.Y, 220 + 24 + 12);
}

TEST(ImageWaitSeen, TheShownPercentMeetsTheThreshold) {
    timeline::Event e = imageWait();
    e.Threshold = 90;
    EXPECT_TRUE(agent::seen({0.9, 0, 0, 4, 4, 100}, e));
    EXPECT_TRUE(agent::seen({0.9999, 0, 0, 4, 4, 100}, e));
    EXPECT_FALSE(agent::seen({0.8999, 0, 0, 4, 4, 100}, e));
    EXPECT_FALSE(agent::seen(vision::Found{}, e));  // no place: an area smaller than the picture
    e.Threshold = 100;
    EXPECT_FALSE(agent::seen({0.9999, 0, 0, 4, 4, 100}, e));
    EXPECT_TRUE(agent::seen({1.0, 0, 0, 4, 4, 100}, e));
}

TEST(ImageWaitMessage, SaysWhatWasLookedForAndHowCloseItCame) {
    timeline::Event whole = imageWait();
    whole.Ms = 10000;
    EXPECT_EQ(agent::imageTimeoutMessage(3, whole, vision::Found{0.8271, 640, 300, 64, 64, 100}, std::nullopt),
              "3: 화면에서 그림이 10000ms 동안 나타나지 않았어요: 가장 비슷한 곳 82 % (640, 300)");
    timeline::Event area = in(100, 50, 400, 300);
    area.Until = "disappears";
    EXPECT_EQ(agent::imageTimeoutMessage(7, area, vision::Found{0.97, 120, 80, 64, 64, 100}, std::nullopt),
              "7: (100, 50, 400×300) 영역에서 그림이 1000ms 동안 사라지지 않았어요: 가장 비슷한 곳 97 % (120, 80)");
    EXPECT_EQ(agent::imageTimeoutMessage(1, whole, vision::Found{}, std::nullopt),
              "1: 화면에서 그림이 10000ms 동안 나타나지 않았어요: 찾을 영역이 그림보다 작아요");
    EXPECT_EQ(agent::imageTimeoutMessage(2, whole, std::nullopt, Error("BadMatch")),
              "2: 화면에서 그림이 10000ms 동안 나타나지 않았어요 (화면을 읽지 못했어요: BadMatch)");
}

TEST(ImageWait, APictureStepNeverPassesUnseen) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.start();
    h.setEvents({key("key_down", 65), imageWait(), key("key_up", 65)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Failed);
    EXPECT_EQ(h.lastError(), "2: 그림 찾기는 이 버전에서 아직 재생할 수 없어요");
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
}

}  // namespace
}  // namespace orvane

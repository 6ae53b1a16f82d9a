#include <gtest/gtest.h>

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

TEST(ImageWait, APictureStepNeverPassesUnseen) {
    Harness h;
    h.desktop.useVirtualWaits();
    h.start();
    h.setEvents({key("key_down", 65), imageWait(), key("key_up", 65)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Failed);
    EXPECT_EQ(h.lastError(), "2: 그림 찾기는 이 버전에서 아직 재생할 수 없어요");
    EXPECT_TRUE(h.desktop.heldKeys().empty());
}

}  // namespace
}  // namespace orvane

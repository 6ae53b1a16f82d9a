// Picture steps through the API: a damaged picture is refused before it is
// kept, a sound one is kept, saved to the library and loaded back whole.
#include "core/text/base64.h"
#include "core/vision/png.h"
#include "fixture.h"

namespace orvane::apitest {
namespace {

using ApiPicturesTest = ApiTest;

std::string picture() {
    vision::Image im(12, 9);
    for (size_t i = 0; i < im.Pixels.size(); ++i) im.Pixels[i] = static_cast<uint8_t>(i * 13);
    return text::Base64Encode(vision::EncodePng(im.view()).value());
}

std::string imageStep(const std::string& image) {
    return R"({"events":[{"type":"wait_image","image":")" + image +
           R"(","until":"appears","ms":3000,"delay_ms":0,"threshold":80,"action":"click","dx":4}]})";
}

TEST_F(ApiPicturesTest, ADamagedPictureIsRefusedAndNothingIsLost) {
    setEvents({clickAt(1, 2)});
    std::string damaged = vision::EncodePng(vision::Image(4, 4).view()).value();
    damaged[damaged.size() - 20] ^= 1;
    expectError(post("/api/events", imageStep(text::Base64Encode(damaged))), 400,
                "1: 그림을 읽을 수 없어요 (PNG가 아니거나 손상된 파일이에요)");
    expectError(post("/api/events", imageStep("not base64!")), 400,
                "1: 그림 데이터 오류 (data: 없이 base64로 된 PNG여야 해요)");
    EXPECT_EQ(events(), timeline::Events{clickAt(1, 2)});
}

TEST_F(ApiPicturesTest, APictureStepIsKeptSavedAndLoadedWhole) {
    const std::string image = picture();
    ASSERT_EQ(post("/api/events", imageStep(image)).status, 200);
    const timeline::Events kept = events();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Image, image);
    EXPECT_EQ(kept[0].Threshold, 80);
    EXPECT_EQ(kept[0].Action, "click");
    EXPECT_EQ(post("/api/profiles/save", R"({"name":"pic"})").status, 200);
    setEvents({clickAt(1, 1)});
    EXPECT_EQ(post("/api/profiles/load", R"({"name":"pic"})").status, 200);
    EXPECT_EQ(events(), kept);
    EXPECT_EQ(get("/api/events").body, eventsBody(kept) + "\n");
}

}  // namespace
}  // namespace orvane::apitest

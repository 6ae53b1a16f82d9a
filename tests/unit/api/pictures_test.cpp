// Picture steps through the API: a damaged picture is refused before it is
// kept, a sound one is kept, saved to the library and loaded back whole.
#include "agent/run_report.h"
#include "core/jsonio/json.h"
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

// A picture wait that timed out leaves what its area showed at the last
// look, made small, for the page to show beside the picture: only to a
// caller with the token, encoded once, the latest one kept.
TEST_F(ApiPicturesTest, AMissedPictureShowsWhatItsAreaShowed) {
    EXPECT_EQ(post("/api/missed-picture", "{}").body, "{\"picture\":null,\"check\":null}\n");
    desktop.clock.useVirtualWaits();
    desktop.screen.setScreen({0, 0, 1280, 800});
    desktop.screen.scriptFrames([](platform::ScreenRect r, std::chrono::nanoseconds) -> Result<vision::Image> {
        vision::Image im(r.width, r.height);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) im.row(y)[x * 4 + 1] = static_cast<uint8_t>((r.left + x) / 5);
        return im;
    });
    std::string body = imageStep(picture());
    body.replace(body.find(R"("ms":3000)"), 9, R"("ms":50,"on_timeout":"next")");
    ASSERT_EQ(post("/api/events", body).status, 200);
    ASSERT_EQ(post("/api/play", R"({"repeat":1,"speed":1,"countdown":0})").status, 200);
    agent.joinWorkers();
    const Reply reply = post("/api/missed-picture", "{}");
    ASSERT_EQ(reply.status, 200);
    const auto json = jsonio::ParseWhole(reply.body).value();
    const auto& p = json.at("picture");
    EXPECT_EQ(p.at("run").get<uint64_t>(), agent.lastRun()->figures().id);
    std::vector<int> area;
    for (const char* key : {"step", "x", "y", "w", "h"}) area.push_back(p.at(key).get<int>());
    EXPECT_EQ(area, std::vector<int>({1, 0, 0, 1280, 800}));
    const auto png = text::Base64Decode(p.at("image").get<std::string>());
    ASSERT_TRUE(png);
    const auto seen = vision::DecodePng(*png);
    ASSERT_TRUE(seen) << seen.error().message();
    EXPECT_EQ(std::make_pair(seen->Width, seen->Height), std::make_pair(512, 320));
    EXPECT_EQ(seen->row(0)[(511) * 4 + 1], 255);  // the right edge of the screen, shrunk
    EXPECT_EQ(post("/api/missed-picture", "{}").body, reply.body);
    EXPECT_TRUE(p.contains("check") == false && json.at("check").is_null());
    // The pre-run check keeps what it saw of the first picture it warned of.
    ASSERT_NE(get("/api/preflight").body.find("\"image_missing\""), std::string::npos);
    const auto both = jsonio::ParseWhole(post("/api/missed-picture", "{}").body).value();
    EXPECT_EQ(both.at("picture"), p);
    std::vector<int> checked;
    for (const char* key : {"step", "x", "y", "w", "h"}) checked.push_back(both.at("check").at(key).get<int>());
    EXPECT_EQ(checked, std::vector<int>({1, 0, 0, 1280, 800}));
    EXPECT_FALSE(both.at("check").contains("run"));
    expectError(send({"POST", "/api/missed-picture", {}, "{}"}), 403, "Forbidden");
    EXPECT_EQ(get("/api/missed-picture").status, 403);
}

}  // namespace
}  // namespace orvane::apitest

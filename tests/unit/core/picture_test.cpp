/*
 * Builds wait_image steps around a small PNG made in memory and checks them in validation, in JSON
 * and in the encoded workspace. The tests start from one valid base step and change a few fields,
 * so a wrong result points at those fields. Validation results are reduced to text, with an empty
 * string for success, which lets one table hold passing and failing steps. The tests share no
 * state, and the pictures are computed, so no test data has to be read from disk.
 */
#include "core/timeline/picture.h"

#include <gtest/gtest.h>

#include <string>

#include "core/storage/workspace.h"
#include "core/text/base64.h"
#include "core/timeline/event.h"
#include "core/vision/png.h"

namespace orvane::timeline {
namespace {

// Returns base64 text without a "data:" prefix, the form Validate accepts in Event::Image. The
// size is not limited here, so a test can also ask for a picture that is too wide.
std::string Picture(int w, int h) {
    vision::Image im(w, h);
    // The cast keeps the low byte: i = 9 gives 279, stored as 23. Neighbouring bytes therefore
    // differ, and the picture is not one flat colour.
    for (size_t i = 0; i < im.Pixels.size(); ++i) im.Pixels[i] = static_cast<uint8_t>(i * 31);
    return text::Base64Encode(vision::EncodePng(im.view()).value());
}

// The base step has to pass Validate by itself, since the failing cases below expect the message
// for their own change. Fields not set here keep Event's defaults, which the first test relies on.
Event ImageStep() {
    Event e;
    e.Type = "wait_image";
    e.Image = Picture(8, 6);
    e.Until = "appears";
    e.Ms = 5000;
    return e;
}

// The change is applied to a fresh copy of the base step, so one case cannot leak into the next.
// It runs after the base fields are set and may overwrite or clear them.
template <class F>
Event ImageStep(F change) {
    Event e = ImageStep();
    change(e);
    return e;
}

// A Status converts to true when it holds an error.
std::string Message(const Events& events) {
    Status err = Validate(events);
    return err ? err->message() : "";
}

TEST(WaitImage, DefaultsAreNeitherWrittenNorNeededAndEveryOtherFieldRoundTrips) {
    const Event plain = ImageStep();
    // Fixes the key order as well as the content. delay_ms is written even at 0, while threshold,
    // the scales, the action and the offsets are left out at their defaults.
    EXPECT_EQ(jsonio::Write(ToJson(plain), jsonio::Layout::Compact),
              R"({"type":"wait_image","delay_ms":0,"ms":5000,"until":"appears","image":")" + plain.Image + R"("})");
    // These values all differ from the defaults, so a field dropped by the writer or the reader
    // shows up as an inequality after the round trip. Until stays "appears" because an action is
    // refused with "disappears".
    const Event full = ImageStep([](Event& e) {
        e.X = -20, e.Y = 30, e.W = 400, e.H = 300, e.Threshold = 75, e.ScaleMin = 80, e.ScaleMax = 150;
        e.Action = "double_click", e.Dx = -5, e.Dy = 7, e.DelayMs = 40;
    });
    // In a window: the area is relative to it, and w = h = 0 its whole client area.
    const Event inWindow = ImageStep([](Event& e) {
        e.Action = "click";
        e.Window = WindowTarget{.Exe = "app.exe", .Origin = ScreenPoint{100, 50}};
    });
    EXPECT_EQ(Message({inWindow}), "");
    EXPECT_EQ(jsonio::Write(ToJson(inWindow), jsonio::Layout::Compact),
              R"({"type":"wait_image","delay_ms":0,"ms":5000,"until":"appears","image":")" + plain.Image +
                  R"(","action":"click","window":{"exe":"app.exe","origin":{"x":100,"y":50}}})");
    // Two writers must agree: WriteJson, which appends text straight to a string, and ToJson
    // followed by jsonio::Write. The text is then parsed into a new Event, which must equal the
    // one that was written.
    for (const Event& e : {plain, full, inWindow}) {
        const jsonio::OJson j = ToJson(e);
        std::string written;
        WriteJson(written, {e}, jsonio::Layout::Compact);
        // WriteJson takes a list of steps, so the single object is wrapped in an array before the
        // texts are compared.
        EXPECT_EQ(written, jsonio::Write(jsonio::OJson::array({j}), jsonio::Layout::Compact));
        Event back;
        ASSERT_EQ(FromJson(jsonio::ParseWhole(jsonio::Write(j, jsonio::Layout::Compact)).value(), back), std::nullopt);
        EXPECT_EQ(back, e);
    }
    const std::string fullText = jsonio::Write(ToJson(full), jsonio::Layout::Compact);
    // A round trip alone would not notice a key misspelled the same way in writer and reader, so
    // the key names are checked in the text too.
    for (const char* key : {"\"x\":-20", "\"w\":400", "\"h\":300", "\"threshold\":75", "\"scale_min\":80",
                            "\"scale_max\":150", "\"action\":\"double_click\"", "\"dx\":-5", "\"dy\":7"})
        EXPECT_NE(fullText.find(key), std::string::npos) << key;
    // Written defaults read back as the defaults, and are then left out.
    Event spelled;
    // The keys come in another order than the writer uses. Equality with the plain step shows that
    // the defaults are threshold 90, scales 100 to 100, action "none" and offset 0.
    ASSERT_EQ(FromJson(jsonio::ParseWhole(R"({"type":"wait_image","image":")" + plain.Image +
                                     R"(","until":"appears","ms":5000,"delay_ms":0,"threshold":90,)"
                                     R"("scale_min":100,"scale_max":100,"action":"none","dx":0})")
                           .value(),
                       spelled),
              std::nullopt);
    EXPECT_EQ(spelled, plain);
}

TEST(WaitImage, AMacroWithoutPicturesKeepsItsBytes) {
    Event click;
    // Steps of other types must not gain picture keys such as threshold. The y of the colour step
    // is 0 and stays out of the text.
    click.Type = "click", click.X = 5, click.Y = 6, click.Button = "left", click.DelayMs = 10;
    Event color;
    color.Type = "wait_color", color.X = 1, color.Color = "#ff0000", color.Until = "appears", color.Ms = 100;
    std::string out;
    WriteJson(out, {click, color}, jsonio::Layout::Compact);
    EXPECT_EQ(out, R"([{"type":"click","x":5,"y":6,"button":"left","delay_ms":10},)"
                   R"({"type":"wait_color","x":1,"delay_ms":0,"ms":100,"color":"#ff0000","until":"appears"}])");
}

TEST(WaitImage, ValidateNamesTheFieldThatIsWrong) {
    // One pixel past the width limit and only one pixel high, so the width alone causes the
    // refusal.
    const std::string big = Picture(vision::MaxPictureSide + 1, 1);
    const struct {
        const char* name;
        Event step;
        // The leading "1: " in the expected messages is the position of the single step in the
        // list.
        std::string message;  // empty: passes
    } cases[] = {
        {"defaults", ImageStep(), ""},
        {"every field at its edge", ImageStep([](Event& e) {
             // Both percentages sit on their limits: 50 passes for the threshold and 50 to 200 for
             // the scale, while the later rows with 49, 101 and 201 fail.
             e.Threshold = 50, e.ScaleMin = 50, e.ScaleMax = 200, e.Ms = MaxPauseMs, e.X = -MaxCoordinate;
             e.W = MaxCoordinate, e.H = 1, e.Action = "right_click", e.Dx = MaxCoordinate;
         }), ""},
        {"threshold 100, one size", ImageStep([](Event& e) { e.Threshold = 100, e.ScaleMin = e.ScaleMax = 130; }), ""},
        {"no time", ImageStep([](Event& e) { e.Ms = 0; }), "1: 잘못된 대기 시간"},
        {"too long", ImageStep([](Event& e) { e.Ms = MaxPauseMs + 1; }), "1: 잘못된 대기 시간"},
        {"threshold 49", ImageStep([](Event& e) { e.Threshold = 49; }), "1: 그림 일치 기준 범위 오류 (50~100%)"},
        {"threshold 101", ImageStep([](Event& e) { e.Threshold = 101; }), "1: 그림 일치 기준 범위 오류 (50~100%)"},
        {"scale 49", ImageStep([](Event& e) { e.ScaleMin = 49; }), "1: 그림 크기 범위 오류 (50~200%)"},
        {"scale 201", ImageStep([](Event& e) { e.ScaleMax = 201; }), "1: 그림 크기 범위 오류 (50~200%)"},
        {"scale min over max", ImageStep([](Event& e) { e.ScaleMin = 120, e.ScaleMax = 110; }),
         "1: 그림 크기 범위 오류 (50~200%)"},
        {"no condition", ImageStep([](Event& e) { e.Until = ""; }), "1: 그림 대기 조건 오류"},
        {"unknown action", ImageStep([](Event& e) { e.Action = "drag"; }), "1: 그림 동작 오류"},
        {"an action on disappearing", ImageStep([](Event& e) { e.Until = "disappears", e.Action = "click"; }),
         "1: 그림 동작 오류: 사라지기를 기다리는 그림에서는 동작할 수 없어요"},
        {"width without height", ImageStep([](Event& e) { e.W = 10; }), "1: 찾을 영역 범위 오류"},
        {"negative area", ImageStep([](Event& e) { e.W = -1, e.H = -1; }), "1: 찾을 영역 범위 오류"},
        {"offset off the screen", ImageStep([](Event& e) { e.Dy = MaxCoordinate + 1; }), "1: 화면 좌표 범위 오류"},
        {"no picture", ImageStep([](Event& e) { e.Image.clear(); }), "1: 찾을 그림이 없어요"},
        {"a data: address", ImageStep([](Event& e) { e.Image = "data:image/png;base64," + e.Image; }),
         "1: 그림 데이터 오류 (data: 없이 base64로 된 PNG여야 해요)"},
        {"not a PNG", ImageStep([](Event& e) { e.Image = text::Base64Encode("GIF89a"); }),
         "1: 그림을 읽을 수 없어요 (PNG가 아니거나 손상된 파일이에요)"},
        {"a picture too wide", ImageStep([&](Event& e) { e.Image = big; }), "1: 그림이 너무 커요 (최대 512×512 픽셀)"},
        {"a file too big", ImageStep([](Event& e) { e.Image = std::string(174768, 'A'); }),
         "1: 그림 파일이 너무 커요 (최대 128KB)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Message({c.step}), c.message) << c.name;
    Event click;
    // The picture itself is valid here; it is refused because a click step may not carry one.
    click.Type = "click", click.Button = "left", click.Image = ImageStep().Image;
    EXPECT_EQ(Message({click}), "1: 그림을 넣을 수 없는 동작");
}

TEST(WaitImage, AMacroHoldsAtMost200PicturesAnd1MiBOfThem) {
    const Event one = ImageStep();
    // The 8 by 6 picture is small enough for 200 copies to stay under the limit on total data, so
    // the next line trips the count and nothing else. Its message has no step number because the
    // limit belongs to the whole macro.
    EXPECT_EQ(Message(Events(MaxPictures, one)), "");
    EXPECT_EQ(Message(Events(MaxPictures + 1, one)), "그림은 한 매크로에 최대 200개까지 넣을 수 있어요");
    // Large pictures (noise compresses badly) until the sum is just over 1 MiB.
    vision::Image noise(200, 150);
    uint32_t seed = 1;
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and the same in each
    // run. Bits 16 to 23 become the byte: the first seed is 1103527590, which gives 198.
    for (auto& b : noise.Pixels) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    const Event heavy = ImageStep([&](Event& e) { e.Image = text::Base64Encode(vision::EncodePng(noise.view()).value()); });
    // A file of 128 KB is 131072 bytes, or 43691 base64 groups of 4 characters, 174764 in all.
    // Staying below that keeps the limit for a single picture out of this test. The table's 174768
    // characters are one group more.
    ASSERT_LT(heavy.Image.size(), 174764u);
    // The division rounds down, so fit copies stay within the limit and one more exceeds it. With
    // 160000 characters a picture, 1048576 / 160000 gives 6, and 7 copies make 1120000.
    const size_t fit = MaxPictureData / heavy.Image.size();
    EXPECT_EQ(Message(Events(fit, heavy)), "");
    EXPECT_EQ(Message(Events(fit + 1, heavy)), "그림 데이터는 한 매크로에 모두 합쳐 최대 1MiB까지 넣을 수 있어요");
}

TEST(WaitImage, TheWorkspaceFileCarriesIt) {
    // ScaleMax keeps its default of 100, so 80 to 100 is a valid range. Non-default fields are
    // used because a lost default would go unnoticed.
    const Events steps = {ImageStep([](Event& e) { e.ScaleMin = 80, e.Action = "move", e.Dx = 3; })};
    auto bytes = storage::Encode(steps);
    ASSERT_TRUE(bytes.ok());
    auto back = storage::Decode(bytes.value());
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(back.value(), steps);
}

}  // namespace
}  // namespace orvane::timeline

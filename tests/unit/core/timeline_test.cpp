#include "core/timeline/event.h"

#include "core/timeline/color.h"
#include "core/timeline/typed_text.h"

#include <gtest/gtest.h>

namespace orvane::timeline {
namespace {

Event Step(std::string type) {
    Event e;
    e.Type = std::move(type);
    if (e.Type == "click" || e.Type == "mouse_down" || e.Type == "mouse_up" || e.Type == "click_here")
        e.Button = "left";
    if (e.Type == "key_down" || e.Type == "key_up") e.Key = 65;
    if (e.Type == "wait_color") e.Color = "#1a2b3c", e.Until = "appears", e.Ms = 1000;
    if (e.Type == "type_text") e.Text = "안녕";
    return e;
}

template <class F>
Event Step(std::string type, F change) {
    Event e = Step(std::move(type));
    change(e);
    return e;
}

std::string Message(const Events& events) {
    Status err = Validate(events);
    return err ? err->message() : "";
}

TEST(Validate, EveryTypeWithItsFieldsInRangePasses) {
    Events all;
    for (auto type : {"move", "click", "mouse_down", "mouse_up", "scroll", "key_down", "key_up", "wait",
                      "wait_color", "click_here", "type_text"})
        all.push_back(Step(type));
    EXPECT_EQ(Message(all), "");
    EXPECT_EQ(Message({}), "");
}

TEST(Validate, StepRules) {
    struct Case {
        const char* what;
        Event step;
        std::string_view want;  // empty: passes
    } cases[] = {
        {"unknown type", Step("Click"), "1: 지원하지 않는 동작 \"Click\""},
        {"empty type", Step(""), "1: 지원하지 않는 동작 \"\""},
        {"type quoted", Step("a\"b\n"), "1: 지원하지 않는 동작 \"a\\\"b\\n\""},
        {"delay -1", Step("move", [](Event& e) { e.DelayMs = -1; }), "1: 잘못된 대기 시간"},
        {"delay max", Step("move", [](Event& e) { e.DelayMs = 600000; }), ""},
        {"delay max+1", Step("move", [](Event& e) { e.DelayMs = 600001; }), "1: 잘못된 대기 시간"},
        {"wait ms max", Step("wait", [](Event& e) { e.Ms = 600000; }), ""},
        {"wait ms max+1", Step("wait", [](Event& e) { e.Ms = 600001; }), "1: 잘못된 대기 시간"},
        {"wait ms -1", Step("wait", [](Event& e) { e.Ms = -1; }), "1: 잘못된 대기 시간"},
        {"move ignores ms", Step("move", [](Event& e) { e.Ms = 600001; }), ""},
        {"key 0", Step("key_down", [](Event& e) { e.Key = 0; }), "1: 키 코드 범위 오류"},
        {"key 255", Step("key_up", [](Event& e) { e.Key = 255; }), "1: 키 코드 범위 오류"},
        {"key 1", Step("key_down", [](Event& e) { e.Key = 1; }), ""},
        {"key 254", Step("key_up", [](Event& e) { e.Key = 254; }), ""},
        {"move ignores key", Step("move", [](Event& e) { e.Key = 999; }), ""},
        {"click no button", Step("click", [](Event& e) { e.Button = ""; }), "1: 클릭 버튼 오류"},
        {"button case", Step("mouse_down", [](Event& e) { e.Button = "Left"; }), "1: 클릭 버튼 오류"},
        {"middle", Step("mouse_up", [](Event& e) { e.Button = "middle"; }), ""},
        {"right", Step("click", [](Event& e) { e.Button = "right"; }), ""},
        {"scroll no button", Step("scroll", [](Event& e) { e.Delta = 120; }), ""},
        {"delta max", Step("scroll", [](Event& e) { e.Delta = 12000; }), ""},
        {"delta min", Step("scroll", [](Event& e) { e.Delta = -12000; }), ""},
        {"delta min-1", Step("scroll", [](Event& e) { e.Delta = -12001; }), "1: 스크롤 값 오류"},
        {"key_up delta", Step("key_up", [](Event& e) { e.Delta = 12001; }), "1: 스크롤 값 오류"},
        {"x min", Step("move", [](Event& e) { e.X = -100000; }), ""},
        {"x min-1", Step("move", [](Event& e) { e.X = -100001; }), "1: 화면 좌표 범위 오류"},
        {"y max+1", Step("click", [](Event& e) { e.Y = 100001; }), "1: 화면 좌표 범위 오류"},
        {"scroll y", Step("scroll", [](Event& e) { e.Y = -100001; }), "1: 화면 좌표 범위 오류"},
        {"wait far x", Step("wait", [](Event& e) { e.X = 5000000; }), ""},
        {"key far y", Step("key_down", [](Event& e) { e.Y = -5000000; }), ""},
        {"click_here no button", Step("click_here", [](Event& e) { e.Button = ""; }),
         "1: 클릭 버튼 오류"},
        {"click_here right", Step("click_here", [](Event& e) { e.Button = "right"; }), ""},
        {"click_here has no position", Step("click_here", [](Event& e) { e.X = 5000000; }), ""},
        // Checks run in order a..g: the first failing one is reported.
        {"delay before key", Step("key_down", [](Event& e) { e.DelayMs = -1; e.Key = 0; }),
         "1: 잘못된 대기 시간"},
        {"button before delta", Step("click", [](Event& e) { e.Button = "x"; e.Delta = 99999; }),
         "1: 클릭 버튼 오류"},
        {"delta before xy", Step("move", [](Event& e) { e.Delta = 99999; e.X = 999999; }),
         "1: 스크롤 값 오류"},
        {"color wait ms 0", Step("wait_color", [](Event& e) { e.Ms = 0; }), "1: 잘못된 대기 시간"},
        {"color wait ms 1", Step("wait_color", [](Event& e) { e.Ms = 1; }), ""},
        {"color wait ms max", Step("wait_color", [](Event& e) { e.Ms = 600000; }), ""},
        {"color wait ms max+1", Step("wait_color", [](Event& e) { e.Ms = 600001; }), "1: 잘못된 대기 시간"},
        {"color wait x", Step("wait_color", [](Event& e) { e.X = 100001; }), "1: 화면 좌표 범위 오류"},
        {"color wait y min", Step("wait_color", [](Event& e) { e.Y = -100000; }), ""},
        {"color upper", Step("wait_color", [](Event& e) { e.Color = "#ABCDEF"; }), ""},
        {"color empty", Step("wait_color", [](Event& e) { e.Color = ""; }), "1: 색상 값 오류"},
        {"color short", Step("wait_color", [](Event& e) { e.Color = "#abc"; }), "1: 색상 값 오류"},
        {"color no hash", Step("wait_color", [](Event& e) { e.Color = "1a2b3c4"; }), "1: 색상 값 오류"},
        {"color not hex", Step("wait_color", [](Event& e) { e.Color = "#12345g"; }), "1: 색상 값 오류"},
        {"color name", Step("wait_color", [](Event& e) { e.Color = "red"; }), "1: 색상 값 오류"},
        {"tolerance 0", Step("wait_color", [](Event& e) { e.Tolerance = 0; }), ""},
        {"tolerance 255", Step("wait_color", [](Event& e) { e.Tolerance = 255; }), ""},
        {"tolerance 256", Step("wait_color", [](Event& e) { e.Tolerance = 256; }), "1: 색상 허용 오차 범위 오류"},
        {"tolerance -1", Step("wait_color", [](Event& e) { e.Tolerance = -1; }), "1: 색상 허용 오차 범위 오류"},
        {"disappears", Step("wait_color", [](Event& e) { e.Until = "disappears"; }), ""},
        {"until empty", Step("wait_color", [](Event& e) { e.Until = ""; }), "1: 색상 대기 조건 오류"},
        {"until case", Step("wait_color", [](Event& e) { e.Until = "Appears"; }), "1: 색상 대기 조건 오류"},
        {"click ignores color", Step("click", [](Event& e) { e.Color = "red"; e.Tolerance = -9; e.Until = "x"; }), ""},
        {"xy before color", Step("wait_color", [](Event& e) { e.X = -100001; e.Color = ""; }),
         "1: 화면 좌표 범위 오류"},
        {"color before tolerance", Step("wait_color", [](Event& e) { e.Color = "#"; e.Tolerance = 300; }),
         "1: 색상 값 오류"},
        {"tolerance before until", Step("wait_color", [](Event& e) { e.Tolerance = 300; e.Until = ""; }),
         "1: 색상 허용 오차 범위 오류"},
        {"double-click", Step("click", [](Event& e) { e.Count = 2; }), ""},
        {"triple-click", Step("click", [](Event& e) { e.Count = 3; }), "1: 클릭 횟수 오류"},
        {"no clicks", Step("click_here", [](Event& e) { e.Count = 0; }), "1: 클릭 횟수 오류"},
        {"double click_here", Step("click_here", [](Event& e) { e.Count = 2; }), ""},
        {"press ignores count", Step("mouse_down", [](Event& e) { e.Count = 7; }), ""},
        {"xy before count", Step("click", [](Event& e) { e.X = 100001; e.Count = 3; }), "1: 화면 좌표 범위 오류"},
        {"char delay max", Step("type_text", [](Event& e) { e.CharDelayMs = 1000; }), ""},
        {"char delay max+1", Step("type_text", [](Event& e) { e.CharDelayMs = 1001; }), "1: 글자 간격 범위 오류"},
        {"char delay -1", Step("type_text", [](Event& e) { e.CharDelayMs = -1; }), "1: 글자 간격 범위 오류"},
        {"empty text", Step("type_text", [](Event& e) { e.Text = ""; }), ""},
        {"bell", Step("type_text", [](Event& e) { e.Text = "가"; }), "1: 입력할 수 없는 제어 문자 (2번째 글자)"},
        {"char delay before text", Step("type_text", [](Event& e) { e.CharDelayMs = 5000; e.Text = ""; }),
         "1: 글자 간격 범위 오류"},
        {"wait ignores text", Step("wait", [](Event& e) { e.Text = "ÿ"; e.CharDelayMs = -5; }), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Message({c.step}), c.want) << c.what;
}

TEST(Validate, ReportsTheFirstFailingStepByPosition) {
    Events list = {Step("move"), Step("wait"), Step("key_down", [](Event& e) { e.Key = 0; }),
                   Step("bogus")};
    EXPECT_EQ(Message(list), "3: 키 코드 범위 오류");
}

TEST(Validate, AtMostTwentyThousandSteps) {
    Events list(MaxEvents, Step("wait"));
    EXPECT_EQ(Message(list), "");
    list.push_back(Step("bogus"));
    list[0].Type = "bogus";  // the count is checked before any step
    EXPECT_EQ(Message(list), "최대 20,000개의 동작만 지원합니다");
}

TEST(TypedText, WhatMayBeTyped) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
    std::string longest;
    for (size_t i = 0; i < MaxTypedChars; ++i) longest += emoji;
    struct Case {
        const char* what;
        std::string text;
        std::string_view want;  // empty: may be typed
    } cases[] = {
        {"Korean, Latin, digits, line break, emoji", "안녕하세요, Orvane 123!\n😀", ""},
        {"tab", "a\tb", ""},
        {"empty", "", ""},
        {"joiners and marks are no control", "👩\u200D💻 e\u0301 \u2028", ""},
        {"10,000 four-byte characters", longest, ""},
        {"one more", longest + "a", "최대 10,000자까지만 입력할 수 있습니다"},
        {"carriage return", "a\r\n", "입력할 수 없는 제어 문자 (2번째 글자)"},
        {"NUL", std::string("ab\0", 3), "입력할 수 없는 제어 문자 (3번째 글자)"},
        {"escape", "\x1b[2J", "입력할 수 없는 제어 문자 (1번째 글자)"},
        {"DEL", "\x7f", "입력할 수 없는 제어 문자 (1번째 글자)"},
        {"C1 next line", "한\xC2\x85", "입력할 수 없는 제어 문자 (2번째 글자)"},
        {"overlong slash", "\xC0\xAF", "입력할 글자의 UTF-8 인코딩 오류"},
        {"overlong three bytes", "\xE0\x80\xAF", "입력할 글자의 UTF-8 인코딩 오류"},
        {"high surrogate", "\xED\xA0\xBD", "입력할 글자의 UTF-8 인코딩 오류"},
        {"surrogate pair as two sequences", "\xED\xA0\xBD\xED\xB8\x80", "입력할 글자의 UTF-8 인코딩 오류"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "입력할 글자의 UTF-8 인코딩 오류"},
        {"cut short", "가\xEA\xB0", "입력할 글자의 UTF-8 인코딩 오류"},
        {"stray continuation", "\x80", "입력할 글자의 UTF-8 인코딩 오류"},
    };
    for (const auto& c : cases) {
        Status err = CheckTypedText(c.text);
        EXPECT_EQ(err ? err->message() : "", c.want) << c.what;
    }
    EXPECT_EQ(TypedChars("a한😀\n"), (std::u32string{U'a', U'한', U'\U0001F600', U'\n'}));
    EXPECT_EQ(TypedCharCount("a한😀\n"), 4u);
    EXPECT_EQ(TypedCharCount(""), 0u);
}

TEST(EventJson, ZeroFieldsAreLeftOutAndReadBackAsZero) {
    EXPECT_EQ(jsonio::Write(ToJson(Step("move")), jsonio::Layout::Compact),
              R"({"type":"move","delay_ms":0})");
    Event full{"click", -5, 7, "right", 65, -120, 250, 30};
    EXPECT_EQ(jsonio::Write(ToJson(full), jsonio::Layout::Compact),
              R"({"type":"click","x":-5,"y":7,"button":"right","key":65,"delta":-120,)"
              R"("delay_ms":250,"ms":30})");
    Event color = Step("wait_color", [](Event& e) { e.X = 4, e.Tolerance = 12, e.Until = "disappears"; });
    EXPECT_EQ(jsonio::Write(ToJson(color), jsonio::Layout::Compact),
              R"({"type":"wait_color","x":4,"delay_ms":0,"ms":1000,"color":"#1a2b3c","tolerance":12,)"
              R"("until":"disappears"})");
    Event here = Step("click_here", [](Event& e) { e.DelayMs = 40; });
    EXPECT_EQ(jsonio::Write(ToJson(here), jsonio::Layout::Compact),
              R"({"type":"click_here","button":"left","delay_ms":40})");
    for (const Event& e : {Step("move"), full, color, here}) {
        auto parsed = jsonio::ParseWhole(jsonio::Write(ToJson(e), jsonio::Layout::Compact));
        ASSERT_TRUE(parsed.ok());
        Event back;
        ASSERT_FALSE(FromJson(*parsed, back));
        EXPECT_EQ(back, e);
    }
    EXPECT_EQ(jsonio::Write(ToJson(Events{}), jsonio::Layout::Compact), "[]");
}

Result<Events> ReadList(std::string_view text) {
    auto parsed = jsonio::ParseWhole(text);
    if (!parsed) return parsed.error();
    Events out;
    if (auto err = FromJson(&*parsed, "events", out)) return *err;
    return out;
}

TEST(EventJson, ReadingRules) {
    struct Case {
        const char* what;
        std::string_view json;
        bool ok;
        Event want;
    } cases[] = {
        {"exact keys", R"([{"type":"move","x":3,"delay_ms":9}])", true, {"move", 3, 0, "", 0, 0, 9, 0}},
        {"case ignored", R"([{"TYPE":"move","Delay_Ms":9,"X":-3}])", true, {"move", -3, 0, "", 0, 0, 9, 0}},
        {"exact wins", R"([{"X":1,"x":2,"type":"move"}])", true, {"move", 2, 0, "", 0, 0, 0, 0}},
        {"unknown keys", R"([{"type":"wait","speed":[1,{}],"note":"n"}])", true, {"wait", 0, 0, "", 0, 0, 0, 0}},
        {"nulls", R"([{"type":null,"x":null,"button":null}])", true, {}},
        {"null step", R"([null])", true, {}},
        {"escaped text", R"([{"type":"\u006dove"}])", true, {"move", 0, 0, "", 0, 0, 0, 0}},
        {"color lower-cased", R"([{"type":"wait_color","color":"#A0b0CF","until":"appears","ms":5}])", true,
         {"wait_color", 0, 0, "", 0, 0, 0, 5, "#a0b0cf", 0, "appears"}},
        {"not a colour kept", R"([{"type":"click","color":"Red"}])", true, {"click", 0, 0, "", 0, 0, 0, 0, "Red"}},
        {"tolerance as text", R"([{"type":"wait_color","tolerance":"5"}])", false, {}},
        {"color as number", R"([{"type":"wait_color","color":255}])", false, {}},
        {"fraction", R"([{"type":"move","x":1.5}])", false, {}},
        {"whole float", R"([{"type":"move","x":1.0}])", false, {}},
        {"exponent", R"([{"type":"move","delay_ms":1e3}])", false, {}},
        {"overflow", R"([{"type":"move","y":9223372036854775808}])", false, {}},
        {"number as text", R"([{"type":"move","x":"1"}])", false, {}},
        {"text as number", R"([{"type":1}])", false, {}},
        {"bool", R"([{"type":"move","key":true}])", false, {}},
        {"step not object", R"([1])", false, {}},
        {"list not array", R"({"type":"move"})", false, {}},
    };
    for (const auto& c : cases) {
        auto r = ReadList(c.json);
        ASSERT_EQ(r.ok(), c.ok) << c.what << (r.ok() ? "" : ": " + r.error().message());
        if (c.ok) {
            ASSERT_EQ(r->size(), 1u) << c.what;
            EXPECT_EQ(r->front(), c.want) << c.what;
        } else {
            EXPECT_TRUE(r.error().message().starts_with("json: ")) << r.error().message();
        }
    }
    auto none = ReadList("null");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

TEST(EventJson, TypingAndDoubleClickFields) {
    Event typing = Step("type_text", [](Event& e) { e.Text = "안녕\n<😀>"; e.CharDelayMs = 30; });
    EXPECT_EQ(jsonio::Write(ToJson(typing), jsonio::Layout::Compact),
              R"({"type":"type_text","delay_ms":0,"text":"안녕\n\u003c😀\u003e","char_delay_ms":30})");
    Event twice = Step("click", [](Event& e) { e.Count = 2; });
    EXPECT_EQ(jsonio::Write(ToJson(twice), jsonio::Layout::Compact),
              R"({"type":"click","button":"left","delay_ms":0,"count":2})");
    // An absent count and an explicit 1 are both one click, written as today.
    for (auto json : {R"([{"type":"click","button":"left"}])", R"([{"type":"click","button":"left","count":1}])"}) {
        auto r = ReadList(json);
        ASSERT_TRUE(r.ok()) << json;
        EXPECT_EQ(r->front().Count, 1);
        EXPECT_EQ(jsonio::Write(ToJson(*r), jsonio::Layout::Compact), R"([{"type":"click","button":"left","delay_ms":0}])");
    }
    auto escaped = ReadList(R"([{"type":"type_text","text":"\ud83d\ude00\uD55C"}])");
    ASSERT_TRUE(escaped.ok());
    EXPECT_EQ(escaped->front().Text, "😀한");
    for (auto bad : {R"([{"type":"type_text","text":"\ud800"}])", R"([{"type":"type_text","text":"\ude00\ud83d"}])",
                     "[{\"type\":\"type_text\",\"text\":\"\xC0\xAF\"}]", R"([{"type":"click","count":"2"}])",
                     R"([{"type":"type_text","text":7}])"})
        EXPECT_FALSE(ReadList(bad).ok()) << bad;
    for (const Event& e : {typing, twice}) {
        auto parsed = jsonio::ParseWhole(jsonio::Write(ToJson(e), jsonio::Layout::Indented));
        ASSERT_TRUE(parsed.ok());
        Event back;
        ASSERT_FALSE(FromJson(*parsed, back));
        EXPECT_EQ(back, e);
    }
}

TEST(EventJson, StreamedListIsByteForByteTheDocumentWriter) {
    Events steps;
    Event move;
    move.Type = "move", move.X = -5, move.Y = 100000, move.DelayMs = 600000;
    Event click;
    click.Type = "click", click.Button = "right", click.X = 3;
    Event key;
    key.Type = "key_down", key.Key = 0x41, key.DelayMs = 7;
    Event scroll;
    scroll.Type = "scroll", scroll.Delta = -120;
    Event wait;
    wait.Type = "wait", wait.Ms = 250;
    Event color;
    color.Type = "wait_color", color.Color = "#00ff7f", color.Tolerance = 3, color.Until = "appears";
    Event odd;  // escaping and a malformed byte go through the same string writer
    odd.Type = "a\"<\x01\xff한", odd.Button = "\\";
    Event typing;
    typing.Type = "type_text", typing.Text = "가\t\"&😀\n", typing.CharDelayMs = 1000;
    Event twice = click;
    twice.Count = 2;
    steps = {move, click, key, scroll, wait, color, odd, typing, twice};
    for (auto layout : {jsonio::Layout::Indented, jsonio::Layout::Compact}) {
        for (int depth : {0, 1, 3}) {
            std::string streamed = "x";
            WriteJson(streamed, steps, layout, depth);
            std::string built = "x";
            jsonio::WriteTo(built, ToJson(steps), layout, depth);
            EXPECT_EQ(streamed, built);
            std::string made = "x";  // one step at a time, into the same step
            WriteJson(made, steps.size(), [&](size_t i, Event& e) { e = steps[i]; }, layout, depth);
            EXPECT_EQ(made, built);
            std::string empty;
            WriteJson(empty, Events{}, layout, depth);
            EXPECT_EQ(empty, jsonio::Write(ToJson(Events{}), layout));
            std::string none;
            WriteJson(none, 0, [](size_t, Event&) {}, layout, depth);
            EXPECT_EQ(none, empty);
        }
    }
}

TEST(Color, TextFormsAndTheWindowsForm) {
    EXPECT_EQ(ParseColor("#0aFf80"), (Rgb{0x0a, 0xff, 0x80}));
    for (auto bad : {"", "#", "0aff80", "#0aff8", "#0aff800", "#0aff8g", " #0aff8", "#-1ff80"})
        EXPECT_FALSE(ParseColor(bad)) << bad;
    EXPECT_EQ(FormatColor({0x0a, 0xff, 0x80}), "#0aff80");
    EXPECT_EQ(LowerColor("#ABCDEF"), "#abcdef");
    EXPECT_EQ(LowerColor("ABC"), "ABC");
    EXPECT_EQ(ToColorref({0x11, 0x22, 0x33}), 0x332211u);
    EXPECT_EQ(FromColorref(0x00332211), (Rgb{0x11, 0x22, 0x33}));
}

TEST(Color, EachChannelWithinTheTolerance) {
    const Rgb want{100, 100, 100};
    struct Case {
        Rgb seen;
        int64_t tolerance;
        bool match;
    } cases[] = {
        {{100, 100, 100}, 0, true},   {{101, 100, 100}, 0, false}, {{110, 90, 100}, 10, true},
        {{100, 100, 111}, 10, false}, {{100, 89, 100}, 10, false}, {{0, 255, 0}, 255, true},
        {{0, 255, 0}, 155, true},     {{0, 255, 0}, 154, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorMatches(want, c.seen, c.tolerance), c.match)
            << int{c.seen.r} << "," << int{c.seen.g} << "," << int{c.seen.b} << " ±" << c.tolerance;
}

}  // namespace
}  // namespace orvane::timeline

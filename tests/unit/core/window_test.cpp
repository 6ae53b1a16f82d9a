#include "core/timeline/window.h"

#include <gtest/gtest.h>

#include "core/timeline/event.h"

namespace orvane::timeline {
namespace {

WindowTarget Notepad() {
    WindowTarget w;
    w.Exe = "notepad.exe";
    w.Class = "Notepad";
    return w;
}

Event Targeted(std::string type, WindowTarget w = Notepad()) {
    Event e;
    e.Type = std::move(type);
    if (e.Type == "click" || e.Type == "mouse_down" || e.Type == "mouse_up" || e.Type == "click_here")
        e.Button = "left";
    if (e.Type == "key_down" || e.Type == "key_up") e.Key = 65;
    if (e.Type == "wait_color") e.Color = "#1a2b3c", e.Until = "appears", e.Ms = 1000;
    e.Window = std::move(w);
    return e;
}

template <class F>
WindowTarget With(F change) {
    WindowTarget w = Notepad();
    change(w);
    return w;
}

std::string Message(const Event& e) {
    Status err = Validate({e});
    return err ? err->message() : "";
}

// (A picture wait takes one too: see the picture tests.)
TEST(WindowTarget, AllowedOnPointAndKeyStepsOnly) {
    for (auto type : {"click", "move", "mouse_down", "mouse_up", "scroll", "wait_color", "key_down", "key_up"})
        EXPECT_EQ(Message(Targeted(type)), "") << type;
    for (auto type : {"wait", "click_here"})
        EXPECT_EQ(Message(Targeted(type)), "1: 창을 지정할 수 없는 동작") << type;
}

TEST(WindowTarget, FieldRules) {
    struct Case {
        const char* what;
        WindowTarget w;
        std::string_view want;
    } cases[] = {
        {"program and class", Notepad(), ""},
        {"program alone", With([](WindowTarget& w) { w.Class.clear(); }), ""},
        {"class alone", With([](WindowTarget& w) { w.Exe.clear(); }), ""},
        {"title alone, compared", With([](WindowTarget& w) { w = {}, w.Title = "a", w.TitleMatch = "exact"; }), ""},
        {"title alone, ignored", With([](WindowTarget& w) { w = {}, w.Title = "a"; }),
         "1: 창 대상 오류: 프로그램이나 창 종류가 필요합니다"},
        {"empty title contains", With([](WindowTarget& w) { w = {}, w.TitleMatch = "contains"; }),
         "1: 창 대상 오류: 프로그램이나 창 종류가 필요합니다"},
        {"nothing", WindowTarget{}, "1: 창 대상 오류: 프로그램이나 창 종류가 필요합니다"},
        {"match contains", With([](WindowTarget& w) { w.TitleMatch = "contains"; }), ""},
        {"match case", With([](WindowTarget& w) { w.TitleMatch = "Exact"; }), "1: 창 제목 비교 방식 오류"},
        {"match empty", With([](WindowTarget& w) { w.TitleMatch = ""; }), "1: 창 제목 비교 방식 오류"},
        {"wait 0", With([](WindowTarget& w) { w.WaitMs = 0; }), ""},
        {"wait max", With([](WindowTarget& w) { w.WaitMs = 600000; }), ""},
        {"wait max+1", With([](WindowTarget& w) { w.WaitMs = 600001; }), "1: 창 대기 시간 오류"},
        {"wait -1", With([](WindowTarget& w) { w.WaitMs = -1; }), "1: 창 대기 시간 오류"},
        {"background", With([](WindowTarget& w) { w.Background = true; }), ""},
        {"exe at limit", With([](WindowTarget& w) { w.Exe.assign(MaxWindowExe, 'a'); }), ""},
        {"exe too long", With([](WindowTarget& w) { w.Exe.assign(MaxWindowExe + 1, 'a'); }),
         "1: 창 정보가 너무 깁니다"},
        {"title too long", With([](WindowTarget& w) { w.Title.assign(MaxWindowTitle + 1, 'a'); }),
         "1: 창 정보가 너무 깁니다"},
        {"origin negative", With([](WindowTarget& w) { w.Origin = {{-1920, -200}}; }), ""},
        {"origin far", With([](WindowTarget& w) { w.Origin = {{0, INT64_MIN}}; }), "1: 창 위치 범위 오류"},
        {"length before match", With([](WindowTarget& w) { w.Class.assign(5000, 'c'), w.TitleMatch = "x"; }),
         "1: 창 정보가 너무 깁니다"},
    };
    for (const auto& c : cases) EXPECT_EQ(Message(Targeted("click", c.w)), c.want) << c.what;
    // The step's own fields are checked before its window.
    Event badKey = Targeted("key_down", WindowTarget{});
    badKey.Key = 0;
    EXPECT_EQ(Message(badKey), "1: 키 코드 범위 오류");
}

std::string Compact(const Event& e) { return jsonio::Write(ToJson(e), jsonio::Layout::Compact); }

Event Read(std::string_view text) {
    auto parsed = jsonio::ParseWhole(text);
    EXPECT_TRUE(parsed.ok());
    Event e;
    if (auto err = FromJson(*parsed, e)) ADD_FAILURE() << err->message();
    return e;
}

TEST(WindowJson, DefaultsAreNeverWrittenAndReadBack) {
    struct Case {
        WindowTarget w;
        std::string_view json;
    } cases[] = {
        {Notepad(), R"({"exe":"notepad.exe","class":"Notepad"})"},
        {With([](WindowTarget& w) { w.WaitMs = 0; }), R"({"exe":"notepad.exe","class":"Notepad","wait_ms":0})"},
        {With([](WindowTarget& w) { w.WaitMs = 10000; }), R"({"exe":"notepad.exe","class":"Notepad"})"},
        {With([](WindowTarget& w) {
             w.Title = "제목 없음 - 메모장", w.TitleMatch = "contains", w.WaitMs = 600000, w.Background = true;
             w.Origin = {{-1920, 0}};
         }),
         R"({"exe":"notepad.exe","class":"Notepad","title":"제목 없음 - 메모장","title_match":"contains",)"
         R"("wait_ms":600000,"background":true,"origin":{"x":-1920,"y":0}})"},
        {WindowTarget{}, "{}"},
    };
    for (const auto& c : cases) {
        Event e = Targeted("click", c.w);
        e.X = 10;
        const std::string want = R"({"type":"click","x":10,"button":"left","delay_ms":0,"window":)" +
                                 std::string(c.json) + "}";
        EXPECT_EQ(Compact(e), want);
        EXPECT_EQ(Read(want), e) << want;
    }
}

TEST(WindowJson, ReadingRules) {
    const Event e = Read(R"({"type":"click","Window":{"EXE":"a.exe","title_match":null,"wait_ms":null}})");
    ASSERT_TRUE(e.Window);
    EXPECT_EQ(e.Window->Exe, "a.exe");
    EXPECT_EQ(e.Window->TitleMatch, "any");
    EXPECT_EQ(e.Window->WaitMs, DefaultWindowWaitMs);
    EXPECT_FALSE(Read(R"({"type":"click","window":null})").Window);
    for (auto bad : {R"({"type":"click","window":"notepad.exe"})", R"({"type":"click","window":[]})",
                     R"({"type":"click","window":{"wait_ms":"5"}})", R"({"type":"click","window":{"background":1}})",
                     R"({"type":"click","window":{"origin":[1,2]}})", R"({"type":"click","window":{"origin":{"x":0.5}}})"}) {
        auto parsed = jsonio::ParseWhole(bad);
        ASSERT_TRUE(parsed.ok());
        Event out;
        Status err = FromJson(*parsed, out);
        ASSERT_TRUE(err) << bad;
        EXPECT_TRUE(err->message().starts_with("json: ")) << err->message();
    }
}

TEST(WindowJson, StreamedListIsByteForByteTheDocumentWriter) {
    Event plain;
    plain.Type = "move", plain.X = 4;
    Event full = Targeted("click", With([](WindowTarget& w) { w.Title = "a\"<b", w.Origin = {{-5, 6}}; }));
    const Events steps = {plain, Targeted("key_down"), full, Targeted("scroll", WindowTarget{}), plain};
    for (auto layout : {jsonio::Layout::Indented, jsonio::Layout::Compact}) {
        for (int depth : {0, 2}) {
            std::string streamed, built;
            WriteJson(streamed, steps, layout, depth);
            jsonio::WriteTo(built, ToJson(steps), layout, depth);
            EXPECT_EQ(streamed, built);
        }
    }
}

WindowInfo Listed(std::string exe, std::string cls, std::string title) {
    WindowInfo w;
    w.exe = std::move(exe), w.cls = std::move(cls), w.title = std::move(title);
    return w;
}

TEST(WindowMatch, ProgramAndClassThenTitleByItsRule) {
    struct Case {
        const char* what;
        WindowTarget target;
        WindowInfo window;
        bool match;
    } cases[] = {
        {"same", Notepad(), Listed("notepad.exe", "Notepad", "x"), true},
        {"letters without case", Notepad(), Listed("NOTEPAD.EXE", "notepad", ""), true},
        {"other program", Notepad(), Listed("wordpad.exe", "Notepad", ""), false},
        {"other class", Notepad(), Listed("notepad.exe", "Edit", ""), false},
        {"unknown program", Notepad(), Listed("", "Notepad", ""), false},
        {"any program", With([](WindowTarget& w) { w.Exe.clear(); }), Listed("", "Notepad", ""), true},
        {"non-ASCII byte for byte", With([](WindowTarget& w) { w.Exe = "메모장.exe"; }),
         Listed("메모장.EXE", "Notepad", ""), true},
        {"title ignored", With([](WindowTarget& w) { w.Title = "제목 없음 - 메모장"; }),
         Listed("notepad.exe", "Notepad", "a.txt - 메모장"), true},
        {"title exact", With([](WindowTarget& w) { w.Title = "a.txt - 메모장", w.TitleMatch = "exact"; }),
         Listed("notepad.exe", "Notepad", "a.txt - 메모장"), true},
        {"title exact differs", With([](WindowTarget& w) { w.Title = "a.txt", w.TitleMatch = "exact"; }),
         Listed("notepad.exe", "Notepad", "a.txt - 메모장"), false},
        {"title exact has case", With([](WindowTarget& w) { w.Title = "A.txt - 메모장", w.TitleMatch = "exact"; }),
         Listed("notepad.exe", "Notepad", "a.txt - 메모장"), false},
        {"title contains", With([](WindowTarget& w) { w.Title = "메모장", w.TitleMatch = "contains"; }),
         Listed("notepad.exe", "Notepad", "a.txt - 메모장"), true},
        {"title contains not", With([](WindowTarget& w) { w.Title = "워드", w.TitleMatch = "contains"; }),
         Listed("notepad.exe", "Notepad", "a.txt - 메모장"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowMatches(c.target, c.window), c.match) << c.what;
}

TEST(WindowMatch, TheFrontMostMatchingWindowIsPicked) {
    std::vector<WindowInfo> list = {Listed("calc.exe", "Calc", ""), Listed("notepad.exe", "Notepad", "1"),
                                    Listed("notepad.exe", "Notepad", "2")};
    ASSERT_NE(PickWindow(Notepad(), list), nullptr);
    EXPECT_EQ(PickWindow(Notepad(), list)->title, "1");
    EXPECT_EQ(PickWindow(With([](WindowTarget& w) { w.Exe = "x.exe"; }), list), nullptr);
    EXPECT_EQ(PickWindow(Notepad(), {}), nullptr);
}

TEST(WindowPoint, MapsThroughTheClientRectangleOnAnyMonitor) {
    struct Case {
        int32_t left, top;
        int64_t x, y;
        ScreenPoint want;
    } cases[] = {
        {100, 50, 10, 20, {110, 70}},
        {-1920, 0, 10, 20, {-1910, 20}},      // a monitor left of the main one
        {-300, -1080, 350, 1100, {50, 20}},    // above it, the point on the main one
        {0, 0, -8, -30, {-8, -30}},            // the title bar, above the client area
        {INT32_MIN, INT32_MAX, -100000, 100000, {int64_t{INT32_MIN} - 100000, int64_t{INT32_MAX} + 100000}},
    };
    for (const auto& c : cases) {
        WindowInfo w;
        w.left = c.left, w.top = c.top, w.width = 640, w.height = 480;
        EXPECT_EQ(MapToScreen(w, c.x, c.y), c.want) << c.left << "," << c.top;
    }
}

TEST(WindowPoint, MovedOnlyWhenTheOriginIsKnownAndDiffers) {
    WindowInfo at;
    at.left = -1900, at.top = 40;
    EXPECT_FALSE(WindowMoved(Notepad(), at));
    EXPECT_FALSE(WindowMoved(With([](WindowTarget& w) { w.Origin = {{-1900, 40}}; }), at));
    EXPECT_TRUE(WindowMoved(With([](WindowTarget& w) { w.Origin = {{-1900, 41}}; }), at));
}

TEST(WindowName, TitleOrClassWithTheProgram) {
    EXPECT_EQ(DescribeWindow(With([](WindowTarget& w) { w.Title = "제목 없음 - 메모장"; })),
              "제목 없음 - 메모장 (notepad.exe)");
    EXPECT_EQ(DescribeWindow(Notepad()), "Notepad (notepad.exe)");
    EXPECT_EQ(DescribeWindow(With([](WindowTarget& w) { w.Class.clear(); })), "notepad.exe");
    EXPECT_EQ(DescribeWindow(With([](WindowTarget& w) { w.Exe.clear(); })), "Notepad");
}

}  // namespace
}  // namespace orvane::timeline

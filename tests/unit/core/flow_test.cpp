/*
 * Checks the rules for marks, jumps and wait outcomes in a macro, and the JSON form of those
 * fields. Small builders make valid steps, With bends one field of them, and Message turns what
 * Validate returns into text that a table row can compare. Much of the validation turns on one
 * rule: a path that leads back to an earlier step, or to itself, must take some time. The JSON
 * test then holds the tree writer, the streaming writer and the reader to the same steps.
 */
#include "core/timeline/flow.h"

#include <gtest/gtest.h>

#include "core/timeline/event.h"

namespace orvane::timeline {
namespace {

// With no arguments this is a valid step that takes no time, so a row has to add a delay on
// purpose to make a loop legal.
Event Key(std::string label = "", int64_t delay = 0) {
    Event e;
    e.Type = "key_down", e.Key = 65, e.DelayMs = delay, e.Label = std::move(label);
    return e;
}

// Times of 0 means until stopped. The jump's own delay counts as time inside the loop, so
// Jump("top", 0, 5) is accepted with nothing else to slow it.
Event Jump(std::string to, int64_t times = 1, int64_t delay = 0) {
    Event e;
    e.Type = "jump", e.To = std::move(to), e.Times = times, e.DelayMs = delay;
    return e;
}

Event PlainWait(int64_t ms) {
    Event e;
    e.Type = "wait", e.Ms = ms;
    return e;
}

// The default outcomes, "fail" and "next", are the ones the JSON leaves out. The 500 ms only count
// as time on the timeout path, which is why a timeout may jump back to its own step and a success
// may not.
Event ColorWait(std::string onTimeout = "fail", std::string timeoutTo = "", std::string onFound = "next",
                std::string foundTo = "") {
    Event e;
    e.Type = "wait_color", e.Color = "#ff0000", e.Until = "appears", e.Ms = 500;
    e.OnTimeout = std::move(onTimeout), e.OnTimeoutTo = std::move(timeoutTo);
    e.OnFound = std::move(onFound), e.OnFoundTo = std::move(foundTo);
    return e;
}

// Validate returns an empty Status when the steps pass, shown here as an empty string. A failure
// gives one message, which opens with the step's number counted from 1.
std::string Message(const Events& events) {
    Status err = Validate(events);
    return err ? err->message() : "";
}

// Takes the step by value and returns the changed copy, so a table row can set a field the
// builders have no argument for.
template <class F>
Event With(Event e, F change) {
    change(e);
    return e;
}

TEST(FlowValidate, MarksJumpsAndOutcomes) {
    const std::string forty(40, 'a');
    // This character takes three bytes in UTF-8, so the label is 120 bytes long. It passes only if
    // the limit of 40 counts characters and not bytes.
    const std::string fortyKorean = [] { std::string s; for (int i = 0; i < 40; ++i) s += "가"; return s; }();
    struct Case {
        const char* what;
        Events steps;
        std::string want;  // empty: passes
    } cases[] = {
        {"loop with a delay", {Key("top"), Key("", 10), Jump("top", 3)}, ""},
        {"loop with the delay on the jump", {Key("top"), Jump("top", 0, 5)}, ""},
        {"loop with a plain wait", {Key("top"), PlainWait(20), Jump("top", 0)}, ""},
        {"forward jump needs no time", {Jump("end"), Key(), Key("end")}, ""},
        {"jump to itself with a delay", {With(Jump("self", 2, 1), [](Event& e) { e.Label = "self"; })}, ""},
        {"40 characters", {Key(forty), Jump(forty, 1, 1)}, ""},
        {"40 Korean characters", {Key(fortyKorean, 1), Jump(fortyKorean)}, ""},
        {"times 10000", {Key("a", 1), Jump("a", 10000)}, ""},
        {"label on a jump", {Key("a", 1), With(Jump("a"), [](Event& e) { e.Label = "j"; })}, ""},
        {"timeout to a fallback", {ColorWait("jump", "fallback"), Key("fallback")}, ""},
        {"timeout back to itself", {With(ColorWait("jump", "again"), [](Event& e) { e.Label = "again"; })}, ""},
        {"timeout next, end", {ColorWait("next"), ColorWait("end")}, ""},
        {"found jump", {ColorWait("fail", "", "jump", "x"), Key("x")}, ""},

        {"missing mark", {Key("top", 5), Jump("Top")}, "2: 이동할 이름표를 찾을 수 없어요 ('Top')"},
        {"missing outcome mark", {Key(), ColorWait("jump", "retry")}, "2: 이동할 이름표를 찾을 수 없어요 ('retry')"},
        {"one mark twice", {Key("a"), Key("b"), Key("a")}, "3: 이름표가 1번 동작과 같아요 ('a')"},
        {"spinning loop", {Key("top"), Key(), Jump("top", 0)},
         "3: 반복 구간('top'부터 여기까지)에 대기 동작이나 지연 시간이 없어 쉬지 않고 돌게 돼요"},
        {"a wait of 0 ms is no time", {Key("top"), PlainWait(0), Jump("top", 5)},
         "3: 반복 구간('top'부터 여기까지)에 대기 동작이나 지연 시간이 없어 쉬지 않고 돌게 돼요"},
        {"delay outside the loop", {Key("", 100), Key("top"), Jump("top", 2), Key("", 100)},
         "3: 반복 구간('top'부터 여기까지)에 대기 동작이나 지연 시간이 없어 쉬지 않고 돌게 돼요"},
        // A wait already met takes no time: a success that jumps back spins.
        {"found jump back", {With(ColorWait("fail", "", "jump", "w"), [](Event& e) { e.Label = "w"; })},
         "1: 반복 구간('w'부터 여기까지)에 대기 동작이나 지연 시간이 없어 쉬지 않고 돌게 돼요"},
        {"empty to", {Jump("")}, "1: 이동할 이름표를 정하세요"},
        {"times -1", {Key("a", 1), Jump("a", -1)}, "2: 반복 횟수는 0~10000으로 입력하세요 (0은 멈출 때까지)"},
        {"times 10001", {Key("a", 1), Jump("a", 10001)}, "2: 반복 횟수는 0~10000으로 입력하세요 (0은 멈출 때까지)"},
        {"41 characters", {Key(forty + "b")}, "1: 이름표는 40자까지 넣을 수 있어요"},
        {"control in a label", {Key("a\nb")}, "1: 이름표에 넣을 수 없는 글자가 있어요"},
        {"broken UTF-8 label", {Key("a\xff")}, "1: 이름표에 넣을 수 없는 글자가 있어요"},
        {"to on a key", {With(Key(), [](Event& e) { e.To = "x"; })}, "1: 이동 설정을 넣을 수 없는 동작"},
        {"times on a key", {With(Key(), [](Event& e) { e.Times = 0; })}, "1: 이동 설정을 넣을 수 없는 동작"},
        {"outcome on a key", {With(Key(), [](Event& e) { e.OnTimeout = "next"; })}, "1: 대기 결과를 정할 수 없는 동작"},
        {"outcome on a plain wait", {With(PlainWait(5), [](Event& e) { e.OnFound = "jump"; e.OnFoundTo = "x"; })},
         "1: 대기 결과를 정할 수 없는 동작"},
        {"unknown timeout", {ColorWait("retry")}, "1: 못 찾았을 때 할 일 오류"},
        {"end is no success", {ColorWait("fail", "", "end")}, "1: 찾았을 때 할 일 오류"},
        {"jump without a mark", {ColorWait("jump")}, "1: 이동할 이름표를 정하세요"},
        {"mark without a jump", {ColorWait("next", "x"), Key("x")}, "1: 이동하지 않는 결과에는 이름표를 넣을 수 없어요"},
        // Step fields are checked before the macro's rules, step by step.
        {"field error first", {Jump("nowhere"), With(Key(), [](Event& e) { e.Key = 0; })}, "2: 키 코드 범위 오류"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and c.what tells
    // which row it was.
    for (const auto& c : cases) EXPECT_EQ(Message(c.steps), c.want) << c.what;
}

TEST(FlowValidate, AWindowWaitThatTimesOutTakesItsTime) {
    Event click;
    click.Type = "click", click.Button = "left", click.Label = "retry";
    // WaitMs keeps its default here. The macro is a single click that jumps back to itself on
    // timeout, and it passes only because that default is time spent waiting.
    click.Window = WindowTarget{.Exe = "notepad.exe"};
    click.OnTimeout = "jump", click.OnTimeoutTo = "retry";
    EXPECT_EQ(Message({click}), "");
    // With no time to wait, the same jump to itself would spin, so the loop rule now refuses it.
    click.Window->WaitMs = 0;
    EXPECT_EQ(Message({click}), "1: 반복 구간('retry'부터 여기까지)에 대기 동작이나 지연 시간이 없어 쉬지 않고 돌게 돼요");
    // Without a window the click waits for nothing, so a timeout outcome has no meaning on it.
    // That is reported instead of the loop.
    click.Window.reset();
    EXPECT_EQ(Message({click}), "1: 대기 결과를 정할 수 없는 동작");
}

TEST(FlowJson, DefaultsAreNeverWrittenAndUntilStoppedAlwaysIs) {
    auto compact = [](const Event& e) { return jsonio::Write(ToJson(e), jsonio::Layout::Compact); };
    EXPECT_EQ(compact(Jump("top")), R"({"type":"jump","delay_ms":0,"to":"top"})");
    // A missing "times" reads back as 1, so the 0 has to be written or an endless loop would come
    // back as a single jump. The delay is written even when it is 0.
    EXPECT_EQ(compact(Jump("top", 0, 5)), R"({"type":"jump","delay_ms":5,"to":"top","times":0})");
    EXPECT_EQ(compact(Jump("top", 3)), R"({"type":"jump","delay_ms":0,"to":"top","times":3})");
    EXPECT_EQ(compact(ColorWait()),
              R"({"type":"wait_color","delay_ms":0,"ms":500,"color":"#ff0000","until":"appears"})");
    EXPECT_EQ(compact(With(ColorWait("jump", "다시 시도", "jump", "끝"), [](Event& e) { e.Label = "찾기"; })),
              R"({"type":"wait_color","delay_ms":0,"ms":500,"color":"#ff0000","until":"appears","label":"찾기",)"
              R"("on_timeout":"jump","on_timeout_to":"다시 시도","on_found":"jump","on_found_to":"끝"})");
    // Older steps read back as they were and keep their bytes.
    const Events steps = {Key("a", 1), Jump("a", 0), ColorWait("end"), ColorWait(), Jump("a", 7, 3)};
    for (auto layout : {jsonio::Layout::Indented, jsonio::Layout::Compact}) {
        std::string streamed;
        WriteJson(streamed, steps, layout);
        // The streaming writer and the tree writer must give the same bytes in both layouts, so a
        // field added to one has to be added to the other in the same place.
        EXPECT_EQ(streamed, jsonio::Write(ToJson(steps), layout));
        auto parsed = jsonio::ParseWhole(streamed);
        ASSERT_TRUE(parsed.ok());
        Events back;
        // FromJson returns an error or nothing, so ASSERT_FALSE means that the read succeeded.
        ASSERT_FALSE(FromJson(&*parsed, "events", back));
        EXPECT_EQ(back, steps);
    }
    // A null counts as a missing field and leaves the default in place. A value of the wrong type,
    // such as the string "2" for times below, is an error.
    auto parsed = jsonio::ParseWhole(R"({"type":"wait_color","on_timeout":null,"times":null})");
    Event back;
    ASSERT_FALSE(FromJson(*parsed, back));
    EXPECT_EQ(back.OnTimeout, "fail");
    EXPECT_EQ(back.Times, 1);
    parsed = jsonio::ParseWhole(R"({"type":"jump","times":"2"})");
    EXPECT_TRUE(FromJson(*parsed, back));
}

}  // namespace
}  // namespace orvane::timeline

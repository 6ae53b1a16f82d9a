// The control endpoints, their exact answers and the states they need.
#include <filesystem>

#include "core/os_name.h"
#include "core/timeline/event.h"
#include "fixture.h"
#include "platform/input_codes.h"

namespace orvane::apitest {
namespace {

using ApiControlTest = ApiTest;

// Answers end with a line break, which belongs to the exact bytes compared.
const std::string ok = "{\"ok\":true}\n";
// The countdown keeps the run in its playing state long enough for a test to look at it and stop
// it.
const std::string playLong = "{\"repeat\":1,\"speed\":1,\"countdown\":15}";

TEST_F(ApiControlTest, BootAndHealthAnswerExactBytes) {
    Reply boot = get("/api/boot");
    EXPECT_EQ(boot.status, 200);
    EXPECT_EQ(boot.body, "{\"token\":\"" + std::string(testToken) + "\",\"version\":\"7.0.0-beta1\"}\n");
    EXPECT_EQ(boot.header("Content-Type"), "application/json; charset=utf-8");
    expectSecurityHeaders(boot);

    // The host name is matched without regard to case: capitals must get the same answer as the
    // small form.
    Reply health = get("/api/health", {{"Host", "LOCALHOST:" + std::to_string(port)}});
    EXPECT_EQ(health.body, "{\"name\":\"Orvane\",\"ready\":true,\"version\":\"7.0.0-beta1\"}\n");
    EXPECT_EQ(health.header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(ApiControlTest, AboutNamesThePlatformOfThisBuild) {
    Reply about = get("/api/about");
    EXPECT_EQ(about.status, 200);
    // The expected name comes from os::name(), not from a fixed word, so the test holds on each
    // platform.
    EXPECT_EQ(about.body, "{\"os\":\"" + std::string(os::name()) + "\",\"version\":\"7.0.0-beta1\"}\n");
    EXPECT_EQ(about.header("Content-Type"), "application/json; charset=utf-8");
    expectSecurityHeaders(about);
    // No token is sent, and the answer is still about the method: 405, not 403.
    EXPECT_EQ(send({"POST", "/api/about", {}, "{}"}).status, 405);
}

// A session that cannot record or read colours (Wayland) says so in the
// platform's answer, refuses a recording with its reason, and the check
// before a run names the colour wait it cannot play.
TEST_F(ApiControlTest, WhatTheSessionCannotDoIsSaidBeforehand) {
    desktop.session.setLimits({.recording = "녹화할 수 없어요", .colours = "색을 읽을 수 없어요"});
    // The limits appear only when the session has some; without them the answer stops after the
    // version, as in the test before.
    EXPECT_EQ(get("/api/about").body, "{\"os\":\"" + std::string(os::name()) +
                                          "\",\"version\":\"7.0.0-beta1\",\"limits\":{\"colors\":"
                                          "\"색을 읽을 수 없어요\",\"recording\":\"녹화할 수 없어요\"}}\n");
    expectError(post("/api/record"), 409, "녹화할 수 없어요");
    // A refused start must leave the agent idle, or the next command would find it busy.
    EXPECT_EQ(mode(), agent::Mode::Idle);
    // The colour wait is the second step, so the warning gives step 2 with its point (4, 5) and
    // the session's reason; the click before it adds none.
    timeline::Event wait{.Type = "wait_color", .X = 4, .Y = 5, .Ms = 1000, .Color = "#ffffff",
                         .Until = "appears"};
    setEvents({clickAt(1, 1), wait});
    EXPECT_EQ(get("/api/preflight").body,
              "{\"warnings\":[{\"code\":\"session_color\",\"count\":1,\"x\":4,\"y\":5,\"step\":2,"
              "\"reason\":\"색을 읽을 수 없어요\"}]}\n");
}

TEST_F(ApiControlTest, StatusReportsOneConsistentPicture) {
    Reply status = get("/api/status");
    EXPECT_EQ(status.body,
              "{\"autostart\":false,\"count\":0,\"error\":\"\",\"mode\":\"idle\",\"screen\":"
              "{\"height\":800,\"left\":0,\"top\":0,\"width\":1280},\"version\":\"7.0.0-beta1\"}\n");

    // The desktop starts left of and above the origin, so the status must carry negative numbers
    // unchanged.
    desktop.screen.setScreen({-1920, -120, 3840, 1200});
    setEvents({clickAt(1, 1), clickAt(2, 2)});
    agent.markErr(Error("<b>&\xE2\x80\xA8\xE2\x80\xA9 \"x\""));
    status = get("/api/status");
    EXPECT_EQ(status.body,
              "{\"autostart\":false,\"count\":2,\"error\":\"\\u003cb\\u003e\\u0026\\u2028\\u2029 "
              "\\\"x\\\"\",\"mode\":\"idle\",\"screen\":{\"height\":1200,\"left\":-1920,\"top\":-120,"
              "\"width\":3840},\"version\":\"7.0.0-beta1\"}\n");
}

TEST_F(ApiControlTest, TheActiveMacroIsReplacedReadAndSaved) {
    EXPECT_EQ(get("/api/events").body, "{\"events\":[]}\n");
    timeline::Events list{clickAt(10, 20), clickAt(30, 40)};
    Reply reply = post("/api/events", eventsBody(list));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, ok);
    EXPECT_EQ(events(), list);
    EXPECT_EQ(get("/api/events").body, eventsBody(list) + "\n");
    // The macro is on disk by the time the answer is in, so no wait is needed before looking.
    EXPECT_TRUE(std::filesystem::exists(dir / "workspace.json"));
}

TEST_F(ApiControlTest, AnInvalidMacroIsRefusedEvenWhileBusy) {
    // One step over the limit, each step valid in itself, so only the length can be at fault.
    timeline::Events tooMany(timeline::MaxEvents + 1, clickAt(1, 1));
    timeline::Events badType{clickAt(1, 1)};
    badType[0].Type = "jump";
    // While recording, a valid list is refused with 409; an invalid one must still get its 400,
    // which shows that the list is checked before the state.
    ASSERT_EQ(post("/api/record").status, 200);
    for (const auto& list : {tooMany, badType}) {
        Reply reply = post("/api/events", eventsBody(list));
        ASSERT_TRUE(timeline::Validate(list).has_value());
        expectError(reply, 400, timeline::Validate(list)->message());
    }
    EXPECT_EQ(mode(), agent::Mode::Recording);
    EXPECT_EQ(post("/api/stop").body, ok);
}

// Typing steps and double-clicks through the API: escapes read as the
// characters they stand for, the answer holds them as UTF-8, a count of 1 is
// not written; a text that cannot be typed is a Korean 400.
TEST_F(ApiControlTest, TypedTextAndDoubleClicksGoThroughAsWritten) {
    const std::string body =
        R"({"events":[{"type":"type_text","text":"\uC548\ub155\n\ud83d\ude00","char_delay_ms":20,"delay_ms":0},)"
        R"({"type":"click","x":1,"y":2,"button":"left","count":2,"delay_ms":5},)"
        R"({"type":"click","x":3,"y":4,"button":"left","count":1,"delay_ms":5}]})";
    ASSERT_EQ(post("/api/events", body).body, ok);
    EXPECT_EQ(get("/api/events").body,
              "{\"events\":[{\"type\":\"type_text\",\"delay_ms\":0,\"text\":\"안녕\\n😀\",\"char_delay_ms\":20},"
              "{\"type\":\"click\",\"x\":1,\"y\":2,\"button\":\"left\",\"delay_ms\":5,\"count\":2},"
              "{\"type\":\"click\",\"x\":3,\"y\":4,\"button\":\"left\",\"delay_ms\":5}]}\n");
    // The carriage return is the second character, 3 clicks exceed a double-click, and 10001
    // characters are one over the limit. The leading 1 in each message is the step's number.
    const std::pair<std::string, std::string> refused[] = {
        {R"({"events":[{"type":"type_text","text":"a\rb"}]})", "1: 입력할 수 없는 제어 문자 (2번째 글자)"},
        {R"({"events":[{"type":"type_text","text":"a","char_delay_ms":1001}]})", "1: 글자 간격 범위 오류"},
        {R"({"events":[{"type":"click","button":"left","count":3}]})", "1: 클릭 횟수 오류"},
        {R"({"events":[{"type":"type_text","text":")" + std::string(10001, 'x') + R"("}]})",
         "1: 최대 10,000자까지만 입력할 수 있습니다"},
    };
    for (const auto& [bad, message] : refused) expectError(post("/api/events", bad), 400, message);
    // A lone surrogate is no character: the reader refuses it before any step is built.
    EXPECT_EQ(post("/api/events", R"({"events":[{"type":"type_text","text":"\ud800"}]})").status, 400);
    // The refused lists replaced nothing: the three steps accepted first are still there.
    EXPECT_EQ(events().size(), 3u);
}

TEST_F(ApiControlTest, RecordingRunsUntilStopAndRefusesChanges) {
    setEvents({clickAt(1, 1)});
    Reply reply = post("/api/record");
    EXPECT_EQ(reply.body, ok);
    EXPECT_EQ(mode(), agent::Mode::Recording);
    EXPECT_NE(get("/api/status").body.find("\"mode\":\"recording\""), std::string::npos);
    // Starting a recording empties the active macro, so the click set above is gone.
    EXPECT_EQ(get("/api/events").body, "{\"events\":[]}\n");
    desktop.hooks.userKey(platform::wm::KeyDown, 0x41);  // 'A', through the recording hook
    // The hook's event is handled on the loop; without this the request could arrive before the
    // key is recorded.
    desktop.loop.sync();
    EXPECT_NE(get("/api/events").body.find("\"type\":\"key_down\",\"key\":65"), std::string::npos);

    expectError(post("/api/record"), 409, "녹화/재생이 이미 진행 중입니다");
    expectError(post("/api/overlay"), 409, "다른 작업이 진행 중입니다");
    expectError(post("/api/play", playLong), 409, "현재 다른 작업이 진행 중입니다");
    // The list is valid, so this refusal comes from the state; the recorded key stays the only
    // step.
    expectError(post("/api/events", eventsBody({clickAt(5, 5)})), 409, "Busy");
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].Type, "key_down");

    EXPECT_EQ(post("/api/stop").body, ok);
    EXPECT_EQ(mode(), agent::Mode::Idle);
    // Stopping an idle agent is no error.
    EXPECT_EQ(post("/api/stop").body, ok);
}

// {"window_relative": true} makes each press follow the window it lands
// in; no body, an empty one and {} record the screen as always.
TEST_F(ApiControlTest, ARecordingCanFollowWindows) {
    timeline::WindowInfo w;
    // Spans 100 to 149 across and 200 to 249 down, so the press at (110, 220) falls inside and
    // becomes (10, 20) when the recording follows windows.
    w.handle = 7, w.exe = "notepad.exe", w.cls = "Notepad", w.left = 100, w.top = 200, w.width = 50, w.height = 50;
    desktop.programs.setTopWindows({w});
    for (auto [body, follows] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {" \r\n", false}, {"{}", false}, {"{\"window_relative\":true}", true},
             {"{\"window_relative\":false}", false}}) {
        SCOPED_TRACE(body);
        ASSERT_EQ(post("/api/record", body).body, ok);
        desktop.hooks.userMouse(platform::wm::LButtonDown, 110, 220);
        desktop.loop.sync();
        ASSERT_EQ(post("/api/stop").body, ok);
        // One step per round: each recording starts empty, so nothing from the round before
        // remains.
        ASSERT_EQ(events().size(), 1u);
        EXPECT_EQ(events()[0].Window.has_value(), follows);
        EXPECT_EQ(events()[0].X, follows ? 10 : 110);
        EXPECT_EQ(get("/api/events").body.find("\"window\":{\"exe\":\"notepad.exe\",\"class\":\"Notepad\"") !=
                      std::string::npos,
                  follows);
    }
    // A number where true or false is wanted, a list where an object is wanted and plain text that
    // is no JSON: none may start a recording.
    for (const char* bad : {"{\"window_relative\":1}", "[]", "nope"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(post("/api/record", bad).status, 400);
        EXPECT_EQ(mode(), agent::Mode::Idle);
    }
}

TEST_F(ApiControlTest, PlaybackStartsOnlyWithAMacroAndStopsOnRequest) {
    // Asked while idle with no steps: the refusal is about the empty macro.
    expectError(post("/api/play", playLong), 409, "재생할 동작이 없습니다");
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(1, 1)})).status, 200);
    EXPECT_EQ(post("/api/play", playLong).body, ok);
    EXPECT_EQ(mode(), agent::Mode::Playing);
    expectError(post("/api/events", eventsBody({clickAt(2, 2)})), 409, "Busy");
    // The refused change leaves the playing macro as it was.
    EXPECT_EQ(events(), timeline::Events{clickAt(1, 1)});
    EXPECT_EQ(post("/api/stop").body, ok);
    EXPECT_EQ(mode(), agent::Mode::Idle);
}

// Variation settings out of range, or of the wrong kind, are a bad request;
// both ends of each range start a run.
TEST_F(ApiControlTest, PlayVariationSettingsAreChecked) {
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(1, 1)})).status, 200);
    // Valid base values, so a refusal can come only from the field added after them.
    const std::string settings = "\"repeat\":1,\"speed\":1,\"countdown\":15,";
    const std::pair<std::string, std::string> refused[] = {
        {"\"jitter\":-1", "간격 변화는 0~1000ms로 입력하세요"},
        {"\"jitter\":1001", "간격 변화는 0~1000ms로 입력하세요"},
        {"\"scatter\":-1", "위치 변화는 0~100px로 입력하세요"},
        {"\"scatter\":101", "위치 변화는 0~100px로 입력하세요"},
    };
    for (const auto& [field, message] : refused)
        expectError(post("/api/play", "{" + settings + field + "}"), 400, message);
    // Fractions and strings where whole numbers are wanted; here only the status is fixed, not the
    // words.
    for (const char* field : {"\"jitter\":2.5", "\"scatter\":\"5\"", "\"seed\":1.5", "\"seed\":\"x\""})
        EXPECT_EQ(post("/api/play", "{" + settings + field + "}").status, 400) << field;
    EXPECT_EQ(mode(), agent::Mode::Idle);
    // A negative seed is allowed, and null is accepted as well.
    for (const char* fields : {"\"jitter\":0,\"scatter\":0", "\"jitter\":1000,\"scatter\":100,\"seed\":-9",
                               "\"seed\":null"}) {
        EXPECT_EQ(post("/api/play", "{" + settings + fields + "}").body, ok) << fields;
        EXPECT_EQ(post("/api/stop").body, ok);
        // The next round starts a new run, so the stopped one's workers have to be finished first.
        agent.joinWorkers();
    }
}

// Until stopped or for some minutes, instead of the repeat count, which is
// still checked; never both.
TEST_F(ApiControlTest, PlayRunLengthIsChecked) {
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(1, 1)})).status, 200);
    const std::string settings = "\"speed\":1,\"countdown\":15,";
    const std::pair<std::string, std::string> refused[] = {
        {"\"repeat\":1,\"until_stopped\":true,\"minutes\":5", "'멈출 때까지'와 '몇 분 동안'은 함께 고를 수 없어요"},
        {"\"repeat\":1,\"minutes\":0", "반복 시간은 1~1440분으로 입력하세요"},
        {"\"repeat\":1,\"minutes\":1441", "반복 시간은 1~1440분으로 입력하세요"},
        {"\"repeat\":1,\"minutes\":-3", "반복 시간은 1~1440분으로 입력하세요"},
    };
    for (const auto& [field, message] : refused)
        expectError(post("/api/play", "{" + settings + field + "}"), 400, message);
    // As it always was: a repeat out of range refuses the start.
    expectError(post("/api/play", "{" + settings + "\"repeat\":0,\"until_stopped\":true}"), 409,
                "반복·속도·카운트다운 설정 오류");
    for (const char* field : {"\"repeat\":1,\"until_stopped\":1", "\"repeat\":1,\"minutes\":1.5",
                              "\"repeat\":1,\"minutes\":\"5\""})
        EXPECT_EQ(post("/api/play", "{" + settings + field + "}").status, 400) << field;
    EXPECT_EQ(mode(), agent::Mode::Idle);
    // The upper ends, 10000 repeats and 1440 minutes, are valid together. A false until_stopped
    // does not clash with minutes, and null is accepted for minutes.
    for (const char* fields : {"\"repeat\":1,\"until_stopped\":true", "\"repeat\":10000,\"minutes\":1440",
                               "\"repeat\":5,\"minutes\":1,\"until_stopped\":false", "\"repeat\":1,\"minutes\":null"}) {
        EXPECT_EQ(post("/api/play", "{" + settings + fields + "}").body, ok) << fields;
        EXPECT_EQ(post("/api/stop").body, ok);
        agent.joinWorkers();
    }
}

// What orvane --play asks for: the play key's action, answered with what it did.
TEST_F(ApiControlTest, ThePlayKeyRouteStartsAndStopsLikeTheKey) {
    expectError(post("/api/play-key"), 409, "재생할 동작이 없습니다");
    // A minute of waiting keeps the run alive, so the second press of the key finds something to
    // stop.
    timeline::Event wait{.Type = "wait", .Ms = 60000};
    setEvents({clickAt(1, 1), wait});
    EXPECT_EQ(post("/api/play-key").body, "{\"action\":\"play\",\"ok\":true}\n");
    EXPECT_EQ(mode(), agent::Mode::Playing);
    EXPECT_EQ(post("/api/play-key").body, "{\"action\":\"stop\",\"ok\":true}\n");
    EXPECT_EQ(mode(), agent::Mode::Idle);
    agent.joinWorkers();

    // With the overlay open the key neither starts a run nor closes it: it is refused, and the
    // mode stays.
    ASSERT_EQ(post("/api/overlay").body, ok);
    expectError(post("/api/play-key"), 409, "녹화나 좌표 배치 중에는 재생할 수 없어요");
    EXPECT_EQ(mode(), agent::Mode::Overlay);
    EXPECT_EQ(post("/api/stop").body, ok);
    EXPECT_EQ(send({"POST", "/api/play-key", {}, "{}"}).status, 403);  // no token
}

TEST_F(ApiControlTest, TheOverlayOpensFromIdle) {
    EXPECT_EQ(post("/api/overlay").body, ok);
    EXPECT_EQ(mode(), agent::Mode::Overlay);
    EXPECT_EQ(post("/api/stop").body, ok);
    EXPECT_EQ(mode(), agent::Mode::Idle);
}

TEST_F(ApiControlTest, SettingsSwitchStartWithWindows) {
    EXPECT_EQ(post("/api/settings", "{\"autostart\":true}").body, ok);
    EXPECT_TRUE(desktop.session.autoStart());
    EXPECT_NE(get("/api/status").body.find("\"autostart\":true"), std::string::npos);

    // From here the write fails: the answer is a 500 with the reason, and the status must keep
    // showing the setting that is really in force, true.
    desktop.session.failAutoStart("레지스트리 쓰기 실패");
    expectError(post("/api/settings", "{\"autostart\":false}"), 500, "레지스트리 쓰기 실패");
    EXPECT_NE(get("/api/status").body.find("\"autostart\":true"), std::string::npos);
}

TEST_F(ApiControlTest, QuitAnswersThenTheServerStops) {
    // Quitting in the middle of a recording has to end it too, so the mode is idle once the answer
    // is in.
    ASSERT_EQ(post("/api/record").status, 200);
    Reply reply = post("/api/quit");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, ok);
    EXPECT_EQ(mode(), agent::Mode::Idle);
    // The answer leaves before the server is down, so the port is polled, up to 500 times 10 ms or
    // about 5 s.
    auto closed = [&] {
        for (int i = 0; i < 500 && portOpen(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !portOpen(port);
    };
    EXPECT_TRUE(closed());
    EXPECT_TRUE(std::filesystem::exists(dir / "workspace.json"));
}

}  // namespace
}  // namespace orvane::apitest

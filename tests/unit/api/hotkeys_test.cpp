// The hotkeys endpoints: reading, merging a change, its refusals, and a
// binding that follows its macro.
#include "agent/key_store.h"
#include "core/profiles/profiles.h"
#include "fixture.h"

namespace orvane::apitest {
namespace {

using ApiHotkeysTest = ApiTest;

// The newline is a separate ordinary literal because a raw string would keep the backslash and the
// n as two characters. An empty string means that no key is bound.
const std::string defaults = R"({"hotkeys":{"play":"F6","record":"","stop":"F8"},"macros":{}})" "\n";

void writeFile(const std::filesystem::path& path, std::string_view text) {
    auto tmp = fsx::WriteTemp(fsx::Real(), path.parent_path(), "x-", ".tmp", text);
    ASSERT_TRUE(tmp);
    ASSERT_FALSE(fsx::Real().Rename(*tmp, path));
}

std::string readFile(const std::filesystem::path& path) {
    auto bytes = fsx::Real().ReadFile(path);
    return bytes ? *bytes : "<missing>";
}

TEST_F(ApiHotkeysTest, ReadWithoutTokenAndChangedWithIt) {
    EXPECT_EQ(get("/api/hotkeys").body, defaults);
    Reply noToken = send({"POST", "/api/hotkeys", {{"Content-Type", "application/json"}},
                          R"({"hotkeys":{"play":"F2"}})"});
    expectError(noToken, 403, "Forbidden");

    ASSERT_FALSE(profiles::SaveWithSettings(agent.profilesDir(), "매크로", {clickAt(1, 1)}, {}));
    Reply changed = post("/api/hotkeys", R"({"hotkeys":{"record":"Ctrl+F7"},"macros":{"매크로":"Alt+Num1"}})");
    const std::string now =
        R"({"hotkeys":{"play":"F6","record":"Ctrl+F7","stop":"F8"},"macros":{"매크로":"Alt+Num1"}})" "\n";
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, now);
    EXPECT_EQ(get("/api/hotkeys").body, now);
    EXPECT_EQ(desktop.hotkeys.registeredKeys().size(), 3u);
}

TEST_F(ApiHotkeysTest, BadChangesAreRefusedAndChangeNothing) {
    struct Case {
        const char* body;
        int status;
        std::string_view message;
    } cases[] = {
        {R"({"hotkeys":{"jump":"F2"}})", 400, "알 수 없는 단축키 동작이에요: \"jump\""},
        {R"({"hotkeys":{"play":"Ctrl+Enter"}})", 400, "알 수 없는 키 이름이에요: \"Ctrl+Enter\""},
        {R"({"hotkeys":{"record":"F8"}})", 400, "F8 키를 두 곳에 지정할 수 없어요"},
        {R"({"macros":{"없음":"F2"}})", 400, "라이브러리에 없는 매크로예요: \"없음\""},
        {R"({"hotkeys":{"stop":""}})", 400, "긴급 중지 단축키는 비워 둘 수 없어요"},
        {R"({"hotkeys":{"play":"Ctrl+F8"}})", 400,
         "Ctrl+F8 키는 긴급 중지 키(F8)와 겹쳐서 지정할 수 없어요. 긴급 중지 키는 Ctrl, Alt, Shift, Win을 누른 채로 "
         "눌러도 멈춰요"},
        {R"({"hotkeys":{"record":"Q"}})", 400,
         "Q 키는 단축키로 지정할 수 없어요. 글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요"},
        {R"({"hotkeys":{"play":"Ctrl+V"}})", 400, "Ctrl+V 키는 단축키로 지정할 수 없어요. 붙여넣기에 쓰는 시스템 단축키예요"},
        {R"({"hotkeys":{"play":"F9"}})", 409,
         "F9 키는 다른 프로그램이 쓰고 있어서 지정할 수 없어요 (Hot key is already registered.)"},
    };
    desktop.hotkeys.holdKeyElsewhere(0, 0x78);
    for (const auto& c : cases) {
        expectError(post("/api/hotkeys", c.body), c.status, c.message);
        EXPECT_EQ(get("/api/hotkeys").body, defaults) << c.body;
    }
}

TEST_F(ApiHotkeysTest, ABindingFollowsItsMacro) {
    setEvents({clickAt(1, 1)});
    ASSERT_EQ(post("/api/profiles/save", R"({"name":"a"})").status, 200);
    ASSERT_EQ(post("/api/hotkeys", R"({"macros":{"a":"Ctrl+1"}})").status, 200);
    // Saving under a new name leaves the key with the old one.
    ASSERT_EQ(post("/api/profiles/save", R"({"name":"b"})").status, 200);
    EXPECT_NE(get("/api/hotkeys").body.find(R"("macros":{"a":"Ctrl+1"})"), std::string::npos);
    ASSERT_EQ(post("/api/profiles/delete", R"({"name":"a"})").status, 200);
    EXPECT_EQ(get("/api/hotkeys").body, defaults);
    EXPECT_TRUE(test::eventually([&] { return desktop.hotkeys.registeredKeys().size() == 1; }))
        << "the deleted macro's key is given up";
}

// A torn file beside a sound backup: the backup's keys, and the notice until
// the page (with the token) says it has seen it; no read swallows it.
TEST_F(ApiHotkeysTest, ADamagedFileIsToldUntilThePageHasSeenIt) {
    writeFile(dir / "hotkeys.json.bak", R"({"version":1,"hotkeys":{"play":"F2","record":"","stop":"F9"}})");
    writeFile(agent.hotkeysFile(), R"({"version":1,"hotk)");
    agent.keys().load(agent.hotkeysFile());
    const std::string shown =
        R"({"hotkeys":{"play":"F2","record":"","stop":"F9"},"macros":{},"notice":"단축키 설정 파일이 손상되어 )"
        R"(백업해 둔 단축키로 시작했어요. 손상된 파일은 hotkeys.damaged.json으로 남겨 두었어요."})" "\n";
    EXPECT_EQ(get("/api/hotkeys").body, shown);
    EXPECT_EQ(get("/api/hotkeys", {{"Origin", "http://example.com"}}).body, shown);
    EXPECT_EQ(readFile(dir / "hotkeys.damaged.json"), R"({"version":1,"hotk)");

    expectError(send({"POST", "/api/hotkeys", {{"Content-Type", "application/json"}}, R"({"notice":"seen"})"}),
                403, "Forbidden");
    expectError(post("/api/hotkeys", R"({"notice":"later"})"), 400, "json: \"notice\" must be \"seen\"");
    expectError(post("/api/hotkeys", R"({"notice":"seen","hotkeys":{"play":"F3"}})"), 400,
                "json: \"notice\" comes alone");
    EXPECT_EQ(get("/api/hotkeys").body, shown);
    Reply seen = post("/api/hotkeys", R"({"notice":"seen"})");
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body, "{\"ok\":true}\n");
    EXPECT_EQ(get("/api/hotkeys").body, R"({"hotkeys":{"play":"F2","record":"","stop":"F9"},"macros":{}})" "\n");
}

// A stored file may bind keys a change would refuse: they load, and the page
// is told about each (after the macros, before the notice).
TEST_F(ApiHotkeysTest, StoredKeysThatStealTypingLoadWithWarnings) {
    writeFile(agent.hotkeysFile(), R"({"version":1,"hotkeys":{"play":"A","record":"Ctrl+F8","stop":"F8"},)"
                                   R"("macros":{"m":"Ctrl+S"}})");
    agent.keys().load(agent.hotkeysFile());
    EXPECT_EQ(get("/api/hotkeys").body,
              R"({"hotkeys":{"play":"A","record":"","stop":"F8"},"macros":{"m":"Ctrl+S"},)"
              R"("warnings":{"A":"글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요",)"
              R"("Ctrl+S":"저장에 쓰는 시스템 단축키예요"},"notice":"긴급 중지 키와 겹치는 단축키를 지웠어요: Ctrl+F8"})"
              "\n");
    ASSERT_EQ(post("/api/hotkeys", R"({"notice":"seen"})").status, 200);
    // Other changes go on beside them; a key given anew is refused.
    Reply changed = post("/api/hotkeys", R"({"hotkeys":{"play":"A","record":"F7"}})");
    EXPECT_EQ(changed.status, 200) << changed.body;
    expectError(post("/api/hotkeys", R"({"hotkeys":{"record":"A"}})"), 400,
                "A 키는 단축키로 지정할 수 없어요. 글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요");
    EXPECT_EQ(get("/api/hotkeys").body.find("notice"), std::string::npos);
}

// A desktop that takes the stop key without hearing any key (Wayland
// without XWayland): every bound key is read with the desktop's reason, and
// so is a key just changed, so the page never shows a key that cannot fire
// as if it worked.
TEST_F(ApiHotkeysTest, KeysTheDesktopNeverDeliversAreReadWithItsReason) {
    const std::string reason = "XWayland가 없어 전역 단축키를 쓸 수 없어요";
    desktop.hotkeys.hearNothing(reason);
    ASSERT_FALSE(profiles::SaveWithSettings(agent.profilesDir(), "m", {clickAt(1, 1)}, {}));
    Reply changed = post("/api/hotkeys", R"({"hotkeys":{"stop":"F9"},"macros":{"m":"Alt+F2"}})");
    EXPECT_EQ(changed.status, 200) << changed.body;
    const std::string now = R"({"hotkeys":{"play":"F6","record":"","stop":"F9"},"macros":{"m":"Alt+F2"},)"
                            R"("warnings":{"Alt+F2":")" + reason + R"(","F6":")" + reason + R"(","F9":")" + reason +
                            R"("},"unheard":")" + reason + R"("})" "\n";
    EXPECT_EQ(changed.body, now);
    EXPECT_EQ(get("/api/hotkeys").body, now);
    // A key that a change would refuse keeps its own reason.
    writeFile(agent.hotkeysFile(), R"({"version":1,"hotkeys":{"play":"A","record":"","stop":"F8"}})");
    agent.keys().load(agent.hotkeysFile());
    const std::string read = get("/api/hotkeys").body;
    EXPECT_NE(read.find(R"("A":"글자를 입력할 때 쓰는 키예요.)"), std::string::npos) << read;
    EXPECT_NE(read.find(R"("F8":")" + reason + '"'), std::string::npos) << read;
}

// A newer build's file is neither damaged nor overwritten: a change is
// refused and says why.
TEST_F(ApiHotkeysTest, ANewerBuildsFileIsNeverOverwritten) {
    const std::string newer = R"({"version":2,"hotkeys":{"play":"F3","record":"","stop":"F9"}})";
    writeFile(agent.hotkeysFile(), newer);
    agent.keys().load(agent.hotkeysFile());
    const std::string first = get("/api/hotkeys").body;
    EXPECT_NE(first.find(R"(,"notice":"단축키 설정 파일을 더 새로운 버전의 Orvane이 저장해서)"), std::string::npos)
        << first;
    expectError(post("/api/hotkeys", R"({"hotkeys":{"play":"F2"}})"), 409,
                "단축키 설정 파일을 더 새로운 버전의 Orvane이 저장해서 덮어쓰지 않아요. 단축키는 그 버전에서 바꿔 주세요");
    EXPECT_EQ(readFile(agent.hotkeysFile()), newer);
    EXPECT_EQ(desktop.hotkeys.registeredKeys().size(), 1u);
    setEvents({clickAt(1, 1)});
    ASSERT_EQ(post("/api/play", R"({"repeat":7,"speed":1,"countdown":15})").status, 200);
    post("/api/stop");
    EXPECT_EQ(readFile(agent.hotkeysFile()), newer) << "a run's note is kept in memory only";
}

// A change whose save fails is answered with the save's error and changes
// nothing: the old keys stay live, GET shows them.
TEST_F(ApiHotkeysTest, AFailedSaveChangesNothing) {
    agent.keys().load(dir / "sub" / "hotkeys.json");
    writeFile(dir / "sub", "a file where the folder would be");
    const auto live = desktop.hotkeys.registeredKeys();
    Reply failed = post("/api/hotkeys", R"({"hotkeys":{"play":"F2"}})");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body.rfind("단축키 설정 저장 실패: ", 0), 0u) << failed.body;
    EXPECT_EQ(get("/api/hotkeys").body, defaults);
    EXPECT_EQ(desktop.hotkeys.registeredKeys(), live);
}

// The page's 단축키 panel waits for a key press: the idle keys pause until it
// says it is done. Only "start" and "end", alone, with the token.
TEST_F(ApiHotkeysTest, TheIdleKeysPauseWhileThePageCapturesAKey) {
    Reply start = post("/api/hotkeys", R"({"capture":"start"})");
    EXPECT_EQ(start.status, 200);
    EXPECT_EQ(start.body, "{\"ok\":true}\n");
    EXPECT_TRUE(test::eventually([&] { return desktop.hotkeys.registeredKeys().empty(); }));
    EXPECT_EQ(get("/api/hotkeys").body, defaults) << "the bindings stay as they are";
    Reply end = post("/api/hotkeys", R"({"capture":"end"})");
    EXPECT_EQ(end.body, "{\"ok\":true}\n");
    EXPECT_TRUE(test::eventually([&] { return desktop.hotkeys.registeredKeys().size() == 1; }));

    const char* wrongValue = "\"capture\"는 \"start\"나 \"end\"만 쓸 수 있어요";
    for (const char* body : {R"({"capture":"begin"})", R"({"capture":true})", R"({"capture":""})",
                             R"({"capture":["start"]})"})
        expectError(post("/api/hotkeys", body), 400, wrongValue);
    expectError(post("/api/hotkeys", R"({"capture":"start","hotkeys":{"play":"F2"}})"), 400,
                "\"capture\"는 다른 항목 없이 혼자 보내야 해요");
    expectError(send({"POST", "/api/hotkeys", {{"Content-Type", "application/json"}}, R"({"capture":"start"})"}),
                403, "Forbidden");
    EXPECT_EQ(desktop.hotkeys.registeredKeys().size(), 1u) << "no refused request paused anything";
}

TEST_F(ApiHotkeysTest, PlayKeepsItsSettingsForThePlayKey) {
    setEvents({clickAt(1, 1)});
    ASSERT_EQ(post("/api/play", R"({"repeat":7,"speed":1,"countdown":15})").status, 200);
    // The settings are stored when the run starts, not when it ends: the run is still counting
    // down here. The countdown of 15 is not among the expected values, and the omitted variation
    // counts as 0.
    EXPECT_EQ(agent.keys().lastRun(hotkeys::MacroKind::Click), (hotkeys::RunSettings{7, 1, 0, 0}));
    // Ends the countdown, so that TearDown() does not have to wait for it when it joins the
    // worker.
    post("/api/stop");
}

}  // namespace
}  // namespace orvane::apitest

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

TEST_F(ApiHotkeysTest, ReadWithoutTokenAndChangedWithIt) {
    EXPECT_EQ(get("/api/hotkeys").body, defaults);
    // The content type is right, so the missing token alone causes the refusal.
    Reply noToken = send({"POST", "/api/hotkeys", {{"Content-Type", "application/json"}},
                          R"({"hotkeys":{"play":"F2"}})"});
    expectError(noToken, 403, "Forbidden");

    // A key can be bound only to a macro in the library, so one is stored directly, without the
    // endpoint.
    ASSERT_FALSE(profiles::SaveWithSettings(agent.profilesDir(), "매크로", {clickAt(1, 1)}, {}));
    // Only the named entries change: play and stop keep F6 and F8. The answer is the whole merged
    // table, the same bytes a later GET returns.
    Reply changed = post("/api/hotkeys", R"({"hotkeys":{"record":"Ctrl+F7"},"macros":{"매크로":"Alt+Num1"}})");
    const std::string now =
        R"({"hotkeys":{"play":"F6","record":"Ctrl+F7","stop":"F8"},"macros":{"매크로":"Alt+Num1"}})" "\n";
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, now);
    EXPECT_EQ(get("/api/hotkeys").body, now);
    // Four keys are bound by now, yet three are registered while the agent is idle. The defaults
    // alone bind two and register one, as ABindingFollowsItsMacro shows.
    EXPECT_EQ(desktop.registeredKeys().size(), 3u);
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
        {R"({"hotkeys":{"play":"F9"}})", 409,
         "F9 키는 다른 프로그램이 쓰고 있어서 지정할 수 없어요 (Hot key is already registered.)"},
    };
    // 0x78 is the virtual key code of F9, held here without modifiers. The F9 case is therefore
    // valid in itself and fails only at registration, which makes it a 409 and not a 400.
    desktop.holdKeyElsewhere(0, 0x78);
    for (const auto& c : cases) {
        expectError(post("/api/hotkeys", c.body), c.status, c.message);
        // Because every refusal leaves the defaults in place, each case starts from the same
        // table; the F8 case needs this, as it collides with the default stop key.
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
    // The key may be given up only after the answer has been sent, so the count is polled instead
    // of read once.
    EXPECT_TRUE(test::eventually([&] { return desktop.registeredKeys().size() == 1; }))
        << "the deleted macro's key is given up";
}

TEST_F(ApiHotkeysTest, ADamagedFileIsToldOnce) {
    {
        // The damaged text is written to a temporary file in the same directory and then renamed
        // onto the hotkeys file.
        auto tmp = fsx::WriteTemp(fsx::Real(), dir, "x-", ".tmp", "{damaged");
        ASSERT_TRUE(tmp);
        ASSERT_FALSE(fsx::Real().Rename(*tmp, agent.hotkeysFile()));
    }
    // The agent is already running, so the new file is read by an explicit load().
    agent.keys().load(agent.hotkeysFile());
    const std::string first = get("/api/hotkeys").body;
    EXPECT_NE(first.find(R"(,"notice":"단축키 설정 파일이 손상되어)"), std::string::npos) << first;
    // The first read used up the notice, so the second is exactly the defaults. The damaged file
    // is kept under a .bak name.
    EXPECT_EQ(get("/api/hotkeys").body, defaults);
    EXPECT_TRUE(std::filesystem::exists(dir / "hotkeys.json.bak"));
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

// The read-only answers of the check before a run and of the hook watchdog.
#include "core/timeline/event.h"
#include "fixture.h"

namespace orvane::apitest {
namespace {

using ApiChecksTest = ApiTest;

TEST_F(ApiChecksTest, PreflightAnswersCodesAndData) {
    EXPECT_EQ(get("/api/preflight").body, "{\"warnings\":[]}\n");

    desktop.screen.setScreen({0, 0, 1280, 800});
    desktop.screen.setElevatedArea(platform::ScreenRect{100, 100, 50, 50});
    desktop.session.setSessionWarning("wayland");
    setEvents({clickAt(120, 130), clickAt(1280, 10), clickAt(5, 5), clickAt(-1, 900), clickAt(101, 101)});
    Reply reply = get("/api/preflight");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    expectSecurityHeaders(reply);
    EXPECT_EQ(reply.body,
              "{\"warnings\":[{\"code\":\"offscreen\",\"count\":2,\"x\":1280,\"y\":10},"
              "{\"code\":\"wayland\"},{\"code\":\"elevated\",\"count\":2,\"x\":120,\"y\":130}]}\n");
}

TEST_F(ApiChecksTest, PreflightNamesTheStopKeyAMacroPresses) {
    timeline::Event down{"key_down", 0, 0, "", 0x77, 0, 0, 0}, up{"key_up", 0, 0, "", 0x77, 0, 0, 0};
    setEvents({clickAt(5, 5), down, up});
    EXPECT_EQ(get("/api/preflight").body,
              "{\"warnings\":[{\"code\":\"stop_key\",\"count\":1,\"step\":2,\"key\":\"F8\"}]}\n");
}

TEST_F(ApiChecksTest, PreflightNamesTheWindowsThatAreNotOpenOrElevated) {
    timeline::WindowInfo admin;
    admin.handle = 5, admin.exe = "admin.exe", admin.cls = "Admin";
    desktop.programs.setTopWindows({admin});
    desktop.programs.setElevatedWindows({5});
    desktop.programs.allowPosting(false);
    auto in = [](std::string exe, std::string title, bool background) {
        timeline::Event e = clickAt(1, 2);
        e.Window.emplace();
        e.Window->Exe = std::move(exe), e.Window->Title = std::move(title), e.Window->Background = background;
        return e;
    };
    setEvents({in("notepad.exe", "제목 없음 - 메모장", false), in("admin.exe", "", true), clickAt(5, 5)});
    EXPECT_EQ(get("/api/preflight").body,
              "{\"warnings\":[{\"code\":\"window_missing\",\"count\":1,\"window\":{\"exe\":\"notepad.exe\","
              "\"class\":\"\",\"title\":\"제목 없음 - 메모장\"}},{\"code\":\"window_elevated\",\"count\":1,"
              "\"window\":{\"exe\":\"admin.exe\",\"class\":\"\",\"title\":\"\"}},{\"code\":"
              "\"background_unsupported\",\"count\":1,\"window\":{\"exe\":\"admin.exe\",\"class\":\"\","
              "\"title\":\"\"}}]}\n");
}

TEST_F(ApiChecksTest, NoticesCountHookReinstalls) {
    EXPECT_EQ(get("/api/notices").body, "{\"hooksRestored\":0}\n");
    agent.hooksRestored = 3;
    EXPECT_EQ(get("/api/notices").body, "{\"hooksRestored\":3}\n");
    // A new recording starts from zero.
    ASSERT_EQ(post("/api/record").status, 200);
    EXPECT_EQ(get("/api/notices").body, "{\"hooksRestored\":0}\n");
    ASSERT_EQ(post("/api/stop").status, 200);
}

TEST_F(ApiChecksTest, OnlyGetAndNoTokenNeeded) {
    for (const char* path : {"/api/preflight", "/api/notices"}) {
        SCOPED_TRACE(path);
        for (const char* method : {"POST", "PUT", "DELETE"}) {
            Reply reply = send({method, path, guardHeaders(), "{}"});
            expectError(reply, 405, "Method");
            expectSecurityHeaders(reply);
        }
        // Wrong host: refused like every other route.
        EXPECT_EQ(get(path, {{"Host", "evil.example:" + std::to_string(port)}}).status, 403);
    }
}

}  // namespace
}  // namespace orvane::apitest

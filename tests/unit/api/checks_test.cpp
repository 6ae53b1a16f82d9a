// The read-only answers of the check before a run and of the hook watchdog.
#include "core/timeline/event.h"
#include "fixture.h"

namespace orvane::apitest {
namespace {

using ApiChecksTest = ApiTest;

TEST_F(ApiChecksTest, PreflightAnswersCodesAndData) {
    // With no steps and an ordinary desktop there is nothing to warn about; the list is still
    // written, empty.
    EXPECT_EQ(get("/api/preflight").body, "{\"warnings\":[]}\n");

    desktop.screen.setScreen({0, 0, 1280, 800});
    desktop.screen.setElevatedArea(platform::ScreenRect{100, 100, 50, 50});
    desktop.session.setSessionWarning("wayland");
    // Columns run from 0 to 1279, so x = 1280 is just outside, as is (-1, 900); (120, 130) and
    // (101, 101) lie in the elevated square from 100 to 149. Each of these two kinds gives one
    // warning with its count and the first point that caused it.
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
    // 0x77 is the key code of F8. Press and release come as two steps but count once, and the step
    // number points to the press, the second in the list.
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
    // The first step's program is not open. The second is elevated and also asks for posted input,
    // which is switched off, so one step gives two warnings. The third names no window and gives
    // none.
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

// The windows the editor offers for a step: front to back, each as a step's
// target (any title matching), at most 50, never one that cannot be told
// from the others; only with the token, as their titles are the user's.
TEST_F(ApiChecksTest, WindowsAreOfferedAsTargets) {
    std::vector<timeline::WindowInfo> windows;
    for (int i = 0; i < 60; ++i) {
        timeline::WindowInfo w;
        w.handle = static_cast<uint64_t>(i + 1), w.exe = "p" + std::to_string(i) + ".exe", w.cls = "C";
        w.title = i == 0 ? "제목 없음 - 메모장" : "", w.left = -100 + i, w.top = 20, w.width = 10, w.height = 10;
        windows.push_back(w);
    }
    // Left out before the limit applies: of 59 usable windows the answer holds p0 and p2 to p50,
    // which is 50; cutting first would give 49.
    windows[1].exe.clear(), windows[1].cls.clear();  // nothing to tell it by
    desktop.programs.setTopWindows(windows);
    Reply reply = post("/api/windows");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the body and leaves the rest open.
    EXPECT_EQ(reply.body.rfind("{\"windows\":[{\"exe\":\"p0.exe\",\"class\":\"C\",\"title\":\"제목 없음 - 메모장\","
                               "\"origin\":{\"x\":-100,\"y\":20}},{\"exe\":\"p2.exe\",",
                               0),
              0u)
        << reply.body;
    size_t count = 0;
    // Each window writes one exe field, so counting the field names counts the windows.
    for (size_t at = reply.body.find("\"exe\""); at != std::string::npos; at = reply.body.find("\"exe\"", at + 1)) ++count;
    EXPECT_EQ(count, 50u);
    // Neither call carries the token. The GET gets 403 too, not the 405 that a wrong method gives
    // on the open routes.
    EXPECT_EQ(send({"POST", "/api/windows", {{"Content-Type", "application/json"}}, "{}"}).status, 403);
    EXPECT_EQ(send({"GET", "/api/windows", {}, ""}).status, 403);
    desktop.session.setLimits({.windows = "창을 볼 수 없어요"});
    expectError(post("/api/windows"), 409, "창을 볼 수 없어요");
}

TEST_F(ApiChecksTest, OnlyGetAndNoTokenNeeded) {
    for (const char* path : {"/api/preflight", "/api/notices"}) {
        SCOPED_TRACE(path);
        for (const char* method : {"POST", "PUT", "DELETE"}) {
            // The token goes along so that the method is the only thing left to refuse.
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

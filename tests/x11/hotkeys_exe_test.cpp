// The native agent's global keys on the test X server, pressed with xdotool
// or on the server's own keyboard:
// the play key plays the active macro into an X window and stops a long run,
// a macro key plays its macro, a key another client holds is refused, and
// the keys outlive a restart of the agent.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include <signal.h>

#include <filesystem>

#include "installer/handshake.h"
#include "installer/http_client.h"
#include "platform/xdg/session.h"

namespace orvane::x11::test {
namespace {

namespace fs = std::filesystem;

class HotkeysExe : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        client = installer::makeHttpClient(installer::agentHost, installer::agentPort, 2000ms);
        if (client->get(installer::bootPath, 4096)) GTEST_SKIP() << "port 8765 is in use";
        // Keys bound by an earlier run of these tests must not carry over.
        for (const char* file : {"hotkeys.json", "hotkeys.json.bak"})
            fs::remove(xdg::installedPath().parent_path() / file);
        startAgent();
    }
    void TearDown() override {
        if (pid) {
            post("/api/quit", "{}");
            if (!exitWithin(pid, 10000ms)) kill(pid, SIGKILL);
        }
    }

    void startAgent() {
        pid = startExe({"--agent"});
        ASSERT_NE(pid, 0);
        auto id = awaitAgentIdentity(*client);
        ASSERT_TRUE(id);
        headers = {{"X-Macro-Token", id->token}, {"Content-Type", "application/json"}};
    }
    installer::HttpReply post(const std::string& path, const std::string& body) {
        auto r = client->post(path, body, headers, 65536);
        return r ? *r : installer::HttpReply{0, r.error().message()};
    }
    std::string get(const std::string& path) {
        auto r = client->get(path, 65536);
        return r ? r->body : "";
    }
    bool idle() { return get("/api/status").find("\"mode\":\"idle\"") != std::string::npos; }
    void key(const std::string& name) { ASSERT_EQ(runProgram({"xdotool", "key", name}), 0); }

    // Presses of the left button at (x, y) on the probe, within the deadline.
    int clicksAt(Probe& probe, int x, int y, int atLeast) {
        int n = 0;
        probe.waitFor([&](const XEvent& e) {
            if (e.type == ButtonPress && e.xbutton.x_root == x && e.xbutton.y_root == y) ++n;
            return n >= atLeast;
        });
        return n;
    }

    std::unique_ptr<installer::HttpClient> client;
    installer::HttpHeaders headers;
    pid_t pid = 0;
};

std::string clickAt(int x, int y) {
    return R"({"type":"click","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"button":"left","delay_ms":0})";
}

TEST_F(HotkeysExe, PlayKeyPlaysIntoAWindowAndStopsALongRun) {
    Probe probe(100, 100, 600, 400);
    ASSERT_EQ(post("/api/events", "{\"events\":[" + clickAt(300, 200) + "]}").status, 200);
    ASSERT_EQ(post("/api/play", R"({"repeat":2,"speed":1,"countdown":0})").status, 200);
    EXPECT_EQ(clicksAt(probe, 300, 200, 2), 2);
    ASSERT_TRUE(eventually([&] { return idle(); }));
    key("F6");
    EXPECT_EQ(clicksAt(probe, 300, 200, 2), 2) << "the play key repeats the last run: twice";
    ASSERT_TRUE(eventually([&] { return idle(); }));

    // C held through a minute's wait; F6 again, on the server's keyboard,
    // stops it and C goes up.
    RealInput real;
    ASSERT_TRUE(real.ok());
    ASSERT_EQ(post("/api/events", R"({"events":[{"type":"key_down","key":67,"delay_ms":0},)"
                                  R"({"type":"wait","ms":60000,"delay_ms":0},)"
                                  R"({"type":"key_up","key":67,"delay_ms":0}]})")
                  .status,
              200);
    key("F6");
    EXPECT_TRUE(probe.waitFor([&](const XEvent& e) { return e.type == KeyPress && probe.keysymOf(e) == XK_c; }));
    EXPECT_FALSE(idle());
    real.tap(XK_F6);
    EXPECT_TRUE(probe.waitFor([&](const XEvent& e) { return e.type == KeyRelease && probe.keysymOf(e) == XK_c; }));
    EXPECT_TRUE(eventually([&] { return idle(); }));
}

// XTest is how xdotool, VNC servers and key-binding daemons type for the
// user: their play key stops a run and their held play key in hold mode
// plays while held, while the run's own F6, held past the server's key
// repeat, plays to its end.
TEST_F(HotkeysExe, OtherClientsXTestKeysAreTheUsersAndTheRunsOwnAreNot) {
    Probe probe(100, 100, 600, 400);
    ASSERT_EQ(post("/api/events", R"({"events":[{"type":"key_down","key":117,"delay_ms":0},)"
                                  R"({"type":"wait","ms":1200,"delay_ms":0},)"
                                  R"({"type":"key_up","key":117,"delay_ms":0},)" +
                                      clickAt(300, 200) + "]}")
                  .status,
              200);
    ASSERT_EQ(post("/api/play", R"({"repeat":1,"speed":1,"countdown":0})").status, 200);
    EXPECT_EQ(clicksAt(probe, 300, 200, 1), 1) << "the run's own F6 stopped it";
    ASSERT_TRUE(eventually([&] { return idle(); }));
    EXPECT_NE(get("/api/last-run").find(R"("ended":"finished")"), std::string::npos) << get("/api/last-run");

    ASSERT_EQ(post("/api/events", R"({"events":[{"type":"key_down","key":67,"delay_ms":0},)"
                                  R"({"type":"wait","ms":60000,"delay_ms":0},)"
                                  R"({"type":"key_up","key":67,"delay_ms":0}]})")
                  .status,
              200);
    ASSERT_EQ(post("/api/play", R"({"repeat":1,"speed":1,"countdown":0})").status, 200);
    EXPECT_TRUE(probe.waitFor([&](const XEvent& e) { return e.type == KeyPress && probe.keysymOf(e) == XK_c; }));
    key("F6");
    EXPECT_TRUE(eventually([&] { return idle(); })) << "xdotool's F6 did not stop the run";
    EXPECT_NE(get("/api/last-run").find(R"("ended":"stopped")"), std::string::npos) << get("/api/last-run");

    ASSERT_EQ(post("/api/hotkeys", R"({"modes":{"play":"hold"}})").status, 200);
    ASSERT_EQ(post("/api/events", R"({"events":[{"type":"click","x":300,"y":200,"button":"left","delay_ms":50}]})")
                  .status,
              200);
    ASSERT_EQ(runProgram({"xdotool", "keydown", "F6"}), 0);
    EXPECT_GE(clicksAt(probe, 300, 200, 3), 3);
    ASSERT_EQ(runProgram({"xdotool", "keyup", "F6"}), 0);
    EXPECT_TRUE(eventually([&] { return idle(); })) << "xdotool's release did not end the hold";
}

TEST_F(HotkeysExe, MacroKeyPlaysItsMacro) {
    Probe probe(100, 100, 600, 400);
    ASSERT_EQ(post("/api/events", "{\"events\":[" + clickAt(420, 260) + "]}").status, 200);
    ASSERT_EQ(post("/api/profiles/save", R"({"name":"x11-keys","settings":{"clickRepeat":3}})").status, 200);
    ASSERT_EQ(post("/api/events", R"({"events":[]})").status, 200);
    auto bound = post("/api/hotkeys", R"({"macros":{"x11-keys":"Ctrl+1"}})");
    ASSERT_EQ(bound.status, 200) << bound.body;
    key("ctrl+1");
    EXPECT_EQ(clicksAt(probe, 420, 260, 3), 3);
    EXPECT_TRUE(eventually([&] { return idle(); }));
    ASSERT_EQ(post("/api/profiles/delete", R"({"name":"x11-keys"})").status, 200);
    EXPECT_NE(get("/api/hotkeys").find("\"macros\":{}"), std::string::npos);
}

// Another client grabs F9 (without the lock keys, as a plain program would):
// binding it is refused, and the old play key still plays.
TEST_F(HotkeysExe, AKeyAnotherClientHoldsIsRefused) {
    Probe probe(100, 100, 600, 400);
    Inspector other;
    Display* d = other.display();
    const int f9 = XKeysymToKeycode(d, XK_F9);
    XGrabKey(d, f9, 0, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    auto refused = post("/api/hotkeys", R"({"hotkeys":{"play":"F9"}})");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body.rfind("F9 ", 0), 0u) << refused.body;
    EXPECT_NE(get("/api/hotkeys").find("\"play\":\"F6\""), std::string::npos);
    ASSERT_EQ(post("/api/events", "{\"events\":[" + clickAt(330, 330) + "]}").status, 200);
    key("F6");
    EXPECT_GE(clicksAt(probe, 330, 330, 1), 1);
    EXPECT_TRUE(eventually([&] { return idle(); }));
    XUngrabKey(d, f9, 0, DefaultRootWindow(d));
    XSync(d, False);
}

// The back button as the play key starts a run and, pressed again, stops it;
// no window under the pointer sees the press.
TEST_F(HotkeysExe, MouseBackStartsAndStopsARun) {
    Probe probe(100, 100, 600, 400);
    auto bound = post("/api/hotkeys", R"({"hotkeys":{"play":"MouseBack"}})");
    ASSERT_EQ(bound.status, 200) << bound.body;
    ASSERT_EQ(post("/api/events", "{\"events\":[" + clickAt(300, 200) + R"(,{"type":"wait","ms":60000,"delay_ms":0}]})")
                  .status,
              200);
    ASSERT_EQ(runProgram({"xdotool", "click", "8"}), 0);
    EXPECT_EQ(clicksAt(probe, 300, 200, 1), 1);
    EXPECT_TRUE(eventually([&] { return !idle(); }));
    ASSERT_EQ(runProgram({"xdotool", "click", "8"}), 0);
    EXPECT_TRUE(eventually([&] { return idle(); }));
    // A left click after the back button's: the probe sees it and never the back button.
    ASSERT_EQ(runProgram({"xdotool", "click", "1"}), 0);
    bool back = false;
    EXPECT_TRUE(probe.waitFor([&](const XEvent& e) {
        back = back || (e.type == ButtonPress && e.xbutton.button == 8);
        return e.type == ButtonPress && e.xbutton.button == 1;
    }));
    EXPECT_FALSE(back);
    ASSERT_EQ(post("/api/hotkeys", R"({"hotkeys":{"play":"Ctrl+MouseMiddle"}})").status, 200);
    ASSERT_EQ(post("/api/events", "{\"events\":[" + clickAt(320, 210) + "]}").status, 200);
    ASSERT_EQ(runProgram({"xdotool", "keydown", "ctrl", "click", "2", "keyup", "ctrl"}), 0);
    EXPECT_EQ(clicksAt(probe, 320, 210, 1), 1);
    EXPECT_TRUE(eventually([&] { return idle(); }));
}

// The play key in hold mode, held on the server's own keyboard: clicks while
// F6 is down, none once it is up beyond the one a 50 ms step may have
// started, and no F6 reaches the probe.
TEST_F(HotkeysExe, AHoldPlayKeyClicksOnlyWhileHeld) {
    Probe probe(100, 100, 600, 400);
    RealInput real;
    ASSERT_TRUE(real.ok());
    auto bound = post("/api/hotkeys", R"({"modes":{"play":"hold"}})");
    ASSERT_EQ(bound.status, 200) << bound.body;
    EXPECT_NE(bound.body.find(R"("modes":{"play":"hold"})"), std::string::npos) << bound.body;
    ASSERT_EQ(post("/api/events", R"({"events":[{"type":"click","x":300,"y":200,"button":"left","delay_ms":50}]})")
                  .status,
              200);
    real.key(XK_F6, true);
    EXPECT_GE(clicksAt(probe, 300, 200, 5), 5);
    EXPECT_FALSE(idle());
    real.key(XK_F6, false);
    EXPECT_TRUE(eventually([&] { return idle(); }));
    int after = 0, f6 = 0;
    probe.arrivesWithin([&](const XEvent& e) {
        after += e.type == ButtonPress;
        f6 += (e.type == KeyPress || e.type == KeyRelease) && probe.keysymOf(e) == XK_F6;
        return false;
    }, 300ms);
    EXPECT_LE(after, 1);
    EXPECT_EQ(f6, 0);
    ASSERT_EQ(post("/api/hotkeys", R"({"modes":{"play":"toggle"}})").status, 200);
    EXPECT_EQ(get("/api/hotkeys").find("modes"), std::string::npos);
}

// A key run presses Ctrl+Space where each click would be: the probe gets
// the keys, and no click.
TEST_F(HotkeysExe, AKeyRunPressesItsKeyInsteadOfClicking) {
    Probe probe(100, 100, 600, 400);
    ASSERT_EQ(post("/api/events", "{\"events\":[" + clickAt(300, 200) + "]}").status, 200);
    auto played = post("/api/play", R"({"repeat":3,"speed":1,"countdown":0,"press_key":32,"press_key_mods":2})");
    ASSERT_EQ(played.status, 200) << played.body;
    int spaces = 0, clicks = 0;
    probe.waitFor([&](const XEvent& e) {
        clicks += e.type == ButtonPress;
        spaces += e.type == KeyPress && probe.keysymOf(e) == XK_space && (e.xkey.state & ControlMask);
        return spaces == 3;
    });
    EXPECT_EQ(spaces, 3);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(eventually([&] { return idle(); }));
}

TEST_F(HotkeysExe, KeysSurviveARestart) {
    Probe probe(100, 100, 600, 400);
    auto bound = post("/api/hotkeys", R"({"hotkeys":{"play":"F7","stop":"F10"}})");
    ASSERT_EQ(bound.status, 200) << bound.body;
    ASSERT_EQ(post("/api/events", "{\"events\":[" + clickAt(360, 220) + "]}").status, 200);
    ASSERT_EQ(post("/api/quit", "{}").status, 200);
    ASSERT_EQ(exitWithin(pid, 10000ms), 0);
    pid = 0;
    startAgent();
    EXPECT_EQ(get("/api/hotkeys"),
              "{\"hotkeys\":{\"play\":\"F7\",\"record\":\"\",\"stop\":\"F10\"},\"macros\":{}}\n");
    key("F7");
    EXPECT_GE(clicksAt(probe, 360, 220, 1), 1);
    EXPECT_TRUE(eventually([&] { return idle(); }));
}

}  // namespace
}  // namespace orvane::x11::test

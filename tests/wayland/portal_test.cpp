// Playback through the RemoteDesktop portal and libei against real
// compositors (mutter headless, KWin virtual) in the Debian 13 root, with the
// observer window where the compositor placed it.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <thread>

#include "compositor_input.h"
#include "observer.h"
#include "platform/input_codes.h"
#include "platform/wayland/ei_injector.h"
#include "platform/wayland/portal.h"

namespace orvane::wayland {
namespace {

using namespace std::chrono_literals;
using test::Seen;
namespace mf = platform::mouseflag;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Where the observer's surface begins on the screen: "X,Y".
std::pair<int, int> observerOrigin() {
    int x = 0, y = 0;
    std::sscanf(env("ORVANE_WAYLAND_OBSERVER_ORIGIN").c_str(), "%d,%d", &x, &y);
    return {x, y};
}

std::string readToken(const std::string& path) {
    std::ifstream in(path);
    std::string token;
    std::getline(in, token);
    return token;
}

using test::ofKind;
constexpr auto& of = ofKind;

class PortalEi : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::observerLog().empty() || env("ORVANE_WAYLAND_PORTAL").empty())
            GTEST_SKIP() << "no portal session (tests/wayland/run starts one in the Debian 13 root)";
    }
    test::Observer observer{test::observerLog()};
};

TEST_F(PortalEi, ClickDragWheelAndKeysReachTheWindow) {
    // GNOME's kept token serves one start and comes back renewed: a second
    // round (--gtest_repeat=2) that needed the dialog would time out here.
    const std::string tokenFile = env("ORVANE_WAYLAND_TOKEN_FILE");
    const std::string kept = readToken(tokenFile);
    auto session = RemoteDesktop::start(kept, nullptr, 10s);
    ASSERT_TRUE(session) << session.error().message();
    if (env("ORVANE_WAYLAND_PORTAL") == "gnome") {
        EXPECT_FALSE((*session)->restoreToken().empty());
    }
    std::ofstream(tokenFile) << (*session)->restoreToken();
    auto fd = (*session)->connectToEis();
    ASSERT_TRUE(fd) << fd.error().message();
    auto opened = EiInjector::open(std::move(*fd), 10s);
    ASSERT_TRUE(opened) << opened.error().message();
    auto& injector = **opened;
    EXPECT_EQ(injector.layout(), (LayoutRect{0, 0, 1280, 720}));

    const auto [ox, oy] = observerOrigin();
    const size_t from = observer.events().size();
    ASSERT_FALSE(injector.moveTo(ox + 100, oy + 80));
    ASSERT_FALSE(injector.mouse(mf::LeftDown, 0));
    ASSERT_FALSE(injector.mouse(mf::LeftUp, 0));
    ASSERT_FALSE(injector.mouse(mf::LeftDown, 0));  // a drag
    ASSERT_FALSE(injector.moveTo(ox + 300, oy + 200));
    ASSERT_FALSE(injector.mouse(mf::LeftUp, 0));
    ASSERT_FALSE(injector.mouse(mf::Wheel, static_cast<uint32_t>(-120)));
    ASSERT_FALSE(injector.key('A', false));
    ASSERT_FALSE(injector.key('A', true));
    const bool all = observer.waitFor(
        [&](const std::vector<Seen>& e) { return of(e, Seen::Kind::Key, from).size() >= 2; }, 5s);
    ASSERT_TRUE(all) << "the observer never saw the key";
    const auto events = observer.events();
    auto buttons = test::buttonsWithPlace(events, from);
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].button.code, uint32_t{BTN_LEFT});
    EXPECT_TRUE(buttons[2].button.pressed);
    EXPECT_FALSE(buttons[3].button.pressed);
    EXPECT_EQ(std::make_pair(buttons[0].x, buttons[0].y), std::make_pair(100.0, 80.0));
    EXPECT_EQ(std::make_pair(buttons[3].x, buttons[3].y), std::make_pair(300.0, 200.0));  // dragged
    auto wheel = of(events, Seen::Kind::Wheel, from);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].steps, 1);
    auto keys = of(events, Seen::Kind::Key, from);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].code, uint32_t{KEY_A});
}

// A session granted nothing ahead: the portal shows its dialog, the user
// (here the compositor's own input) presses Esc, and the start ends with the
// message, leaving no token to keep.
TEST(PortalRefusal, ARefusedPermissionGivesTheMessage) {
    if (env("ORVANE_WAYLAND_PORTAL").empty() || env("ORVANE_WAYLAND_GRANT") != "none")
        GTEST_SKIP() << "needs a session without a grant (tests/wayland/run starts one)";
    auto hands = test::CompositorInput::open(env("ORVANE_WAYLAND_PORTAL"));
    ASSERT_TRUE(hands) << hands.error().message();
    std::atomic<bool> answered{false};
    std::thread user([&] {
        // Esc until the dialog has taken one: it may not show yet.
        for (auto end = std::chrono::steady_clock::now() + 20s; !answered && std::chrono::steady_clock::now() < end;) {
            (void)(*hands)->input().key(0x1B, false);
            (void)(*hands)->input().key(0x1B, true);
            std::this_thread::sleep_for(300ms);
        }
    });
    auto session = RemoteDesktop::start("", nullptr, 20s);
    answered = true;
    user.join();
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message(), portalRefusedMessage);
}

}  // namespace
}  // namespace orvane::wayland

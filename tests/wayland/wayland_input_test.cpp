// The backend a run gets on each compositor, and the token a run keeps for
// the next. Against the compositors tests/wayland/run starts.
#include "platform/wayland/wayland_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "observer.h"
#include "platform/desktop.h"
#include "platform/input_codes.h"
#include "platform/wayland/restore_token.h"

namespace orvane::wayland {
namespace {

using namespace std::chrono_literals;
namespace mf = platform::mouseflag;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class WaylandRuns : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::observerLog().empty() || env("WAYLAND_DISPLAY").empty())
            GTEST_SKIP() << "no compositor (tests/wayland/run starts one)";
        dir = std::filesystem::temp_directory_path() / ("orvane-runs-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        tokenFile = restoreTokenFile(dir);
        // The token the session was granted ahead (GNOME), as a first run keeps it.
        if (auto given = env("ORVANE_WAYLAND_TOKEN_FILE"); !given.empty() && std::filesystem::exists(given))
            std::filesystem::copy_file(given, tokenFile);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, tokenFile;
};

TEST_F(WaylandRuns, EachRunGetsTheCompositorsBackendAndTheNextRunNeedsNoQuestion) {
    const std::string want = env("ORVANE_WAYLAND_PORTAL").empty() ? "wlroots" : "portal";
    WaylandInput input(tokenFile);
    EXPECT_TRUE(input.moveTo(1, 1).has_value());  // no run yet
    for (int run = 1; run <= 2; ++run) {
        const auto begun = std::chrono::steady_clock::now();
        auto err = input.beginRun([] { return false; });
        ASSERT_FALSE(err) << "run " << run << ": " << err->message();
        // Far below the 10 s the devices may take: a start never sits out
        // that wait once they are there (libei's answer read late did).
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s) << "run " << run;
        EXPECT_EQ(input.backend(), want);
        EXPECT_EQ(input.layout(), (LayoutRect{0, 0, 1280, 720}));
        ASSERT_FALSE(input.moveTo(640, 360));
        ASSERT_FALSE(input.key(0xA2, false));
        EXPECT_EQ(input.heldModifiers(), platform::modifier::Ctrl);
        input.endRun();
        EXPECT_EQ(input.heldModifiers(), 0u);
        if (env("ORVANE_WAYLAND_PORTAL") == "gnome") {
            EXPECT_NE(loadRestoreToken(fsx::Real(), tokenFile), "");
        }
    }
}

}  // namespace
}  // namespace orvane::wayland

// The executable's three roles on the test X server: a second agent ends at
// once, "--open" hands the page to xdg-open, and the installer copies,
// registers, starts the agent and opens the page.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer/handshake.h"
#include "installer/http_client.h"
#include "platform/xdg/session.h"

namespace orvane::x11::test {
namespace {

namespace fs = std::filesystem;
using namespace xdg;

// Whether a process holds an flock on the file (read from /proc/locks, so
// that asking takes no lock of its own).
bool flockHeld(const fs::path& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return false;
    std::istringstream locks(readAll("/proc/locks"));
    const std::string inode = ":" + std::to_string(st.st_ino);
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string n, kind, mode, access, pid, where;
        fields >> n >> kind >> mode >> access >> pid >> where;
        if (kind == "FLOCK" && where.size() > inode.size() &&
            where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
            return true;
    }
    return false;
}

class Executable : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        // A stand-in for the browser: xdg-open writes down what it was given.
        bin = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "bin";
        opened = bin / "opened.txt";
        fs::create_directories(bin);
        fs::remove(opened);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << opened.string() << "'\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        savedPath = std::getenv("PATH");
        setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override {
        if (!savedPath.empty()) setenv("PATH", savedPath.c_str(), 1);
    }

    fs::path bin, opened;
    std::string savedPath;
};

TEST_F(Executable, SecondAgentEndsAtOnce) {
    const pid_t first = startExe({"--agent"});
    ASSERT_NE(first, 0);
    ASSERT_TRUE(eventually([] { return flockHeld(instanceLockPath()); })) << "the first agent runs";
    const pid_t second = startExe({"--agent"});
    ASSERT_NE(second, 0);
    EXPECT_EQ(exitWithin(second, 5000ms), 0);
    EXPECT_FALSE(exitWithin(first, 0ms)) << "the first agent keeps running";
    kill(first, SIGTERM);
    exitWithin(first, 5000ms);
}

TEST_F(Executable, OpenHandsThePageToXdgOpen) {
    const pid_t pid = startExe({"--open"});
    ASSERT_NE(pid, 0);
    EXPECT_EQ(exitWithin(pid, 5000ms), 0);
    EXPECT_TRUE(eventually([&] { return readAll(opened) == "http://127.0.0.1:8765\n"; })) << readAll(opened);
}

// The product's own port: skipped where something else serves on it, since
// the installer would ask an agent there to quit.
TEST_F(Executable, InstallerInstallsStartsTheAgentAndOpensThePage) {
    auto client = installer::makeHttpClient(installer::agentHost, installer::agentPort, 1000ms);
    if (client->get(installer::bootPath, 4096)) GTEST_SKIP() << "port 8765 is in use";
    const pid_t pid = startExe({});
    ASSERT_NE(pid, 0);
    EXPECT_EQ(exitWithin(pid, 20000ms), 0);

    const fs::path installed = installedPath();
    EXPECT_TRUE(fs::exists(installed));
    EXPECT_TRUE((fs::status(installed).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_NE(readAll(autostartEntryPath()).find("Exec=\"" + installed.string() + "\" --agent\n"),
              std::string::npos);
    EXPECT_TRUE(eventually([&] { return readAll(opened) == "http://127.0.0.1:8765\n"; })) << readAll(opened);

    auto boot = client->get(installer::bootPath, 4096);
    ASSERT_TRUE(boot) << "the installed agent answers";
    auto id = installer::agentIdentity(boot->body);
    ASSERT_TRUE(id) << boot->body;
    const installer::HttpHeaders headers{{"X-Macro-Token", id->token}, {"Content-Type", "application/json"}};
    auto status = client->get("/api/status", 4096);
    ASSERT_TRUE(status);
    EXPECT_NE(status->body.find("\"autostart\":true"), std::string::npos) << status->body;

    // Start with the desktop, switched off through the API.
    auto off = client->post("/api/settings", R"({"autostart":false})", headers, 1024);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->status, 200) << off->body;
    EXPECT_FALSE(fs::exists(autostartEntryPath()));
    status = client->get("/api/status", 4096);
    ASSERT_TRUE(status);
    EXPECT_NE(status->body.find("\"autostart\":false"), std::string::npos) << status->body;

    auto quit = client->post(installer::quitPath, "{}", headers, 1024);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->status, 200);
    EXPECT_TRUE(eventually([&] { return !client->get(installer::bootPath, 4096); }, 10000ms));
}

// The check before a run, from the agent of a Wayland session: the session
// warning, and a point beyond the X screen (1280 x 800 here).
TEST_F(Executable, PreflightWarnsOfWaylandAndOffscreenPoints) {
    auto client = installer::makeHttpClient(installer::agentHost, installer::agentPort, 1000ms);
    if (client->get(installer::bootPath, 4096)) GTEST_SKIP() << "port 8765 is in use";
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    const pid_t pid = startExe({"--agent"});
    unsetenv("XDG_SESSION_TYPE");
    ASSERT_NE(pid, 0);
    auto id = awaitAgentIdentity(*client);
    ASSERT_TRUE(id);
    const installer::HttpHeaders headers{{"X-Macro-Token", id->token}, {"Content-Type", "application/json"}};
    auto saved = client->post("/api/events",
                              R"({"events":[{"type":"click","x":10,"y":10,"button":"left","delay_ms":0},)"
                              R"({"type":"click","x":1280,"y":20,"button":"left","delay_ms":0},)"
                              R"({"type":"move","x":-5,"y":900,"delay_ms":0}]})",
                              headers, 1024);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200) << saved->body;
    auto preflight = client->get("/api/preflight", 4096);
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->body,
              "{\"warnings\":[{\"code\":\"offscreen\",\"count\":2,\"x\":1280,\"y\":20},"
              "{\"code\":\"wayland\"}]}\n");

    auto quit = client->post(installer::quitPath, "{}", headers, 1024);
    ASSERT_TRUE(quit);
    EXPECT_EQ(exitWithin(pid, 10000ms), 0);
}

}  // namespace
}  // namespace orvane::x11::test

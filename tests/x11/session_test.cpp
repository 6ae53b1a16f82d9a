// The desktop session without X: installed path, XDG autostart entry,
// single-instance lock, starting programs detached. No X server needed.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/posix/process.h"
#include "platform/xdg/session.h"

namespace orvane::x11::test {
namespace {

namespace fs = std::filesystem;
using namespace xdg;
using posix::runningExecutable;
using posix::spawnDetached;
using posix::UniqueFd;

TEST(Session, InstalledPathFollowsXdgDataHome) {
    const fs::path data = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(installedPath(), data / "orvane" / "orvane");
}

TEST(Session, RelativeXdgFoldersAreIgnored) {
    // Copied into a string because setenv() may invalidate the pointer that getenv() returned.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", "relative/data", 1);
    const fs::path home = std::getenv("HOME");
    EXPECT_EQ(installedPath(), home / ".local/share/orvane/orvane");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

struct QuoteCase {
    const char* arg;
    const char* inFile;
};

// Two escapes stack up in the expected text. Quoting puts a backslash before a quote, backtick,
// dollar sign or backslash, and the entry's string format then doubles each backslash, so one
// backslash in the path ends up as four. A percent sign is doubled because it would otherwise
// start a field code.
TEST(Session, ExecArgumentsAreQuotedAndEscaped) {
    const QuoteCase cases[] = {
        {"/usr/bin/orvane", R"("/usr/bin/orvane")"},
        {"/home/u/My Apps/orvane", R"("/home/u/My Apps/orvane")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {"/$HOME/x", R"("/\\$HOME/x")"},
        {"/a`b", R"("/a\\`b")"},
        {R"(/back\slash)", R"("/back\\\\slash")"},
        {"/100%", R"("/100%%")"},
    };
    for (const auto& c : cases) EXPECT_EQ(execArgument(c.arg), c.inFile) << c.arg;
}

TEST(Session, AutostartEntryIsWrittenAndRemoved) {
    const fs::path entry = autostartEntryPath();
    EXPECT_EQ(entry, fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "orvane.desktop");
    EXPECT_FALSE(autostartEnabled());
    // The returned value is an error that tests false on success.
    EXPECT_FALSE(setAutostart(false, "/x")) << "switching off a missing entry succeeds";

    ASSERT_FALSE(setAutostart(true, "/home/u/My Apps/orvane"));
    EXPECT_TRUE(autostartEnabled());
    const std::string text = readAll(entry);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    // The newlines at both ends pin the whole line: the key starts it and nothing follows --agent.
    EXPECT_NE(text.find("\nExec=\"/home/u/My Apps/orvane\" --agent\n"), std::string::npos) << text;

    // Writing over an existing entry must work too, and the folder listing then shows whether
    // either write left something behind.
    ASSERT_FALSE(setAutostart(true, "/home/u/My Apps/orvane"));
    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(entry.parent_path())) names.insert(f.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"orvane.desktop"}) << "no temporary files left";

    ASSERT_FALSE(setAutostart(false, "/x"));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(autostartEnabled());
}

TEST(Session, HiddenEntryReadsAsOff) {
    ASSERT_FALSE(setAutostart(true, "/opt/orvane"));
    // Appending keeps the valid entry in place, so the added key alone must turn the answer to
    // off.
    std::ofstream(autostartEntryPath(), std::ios::app) << "Hidden=true\n";
    EXPECT_FALSE(autostartEnabled());
    // Leaves no entry behind for tests that expect autostart to be off at their start.
    ASSERT_FALSE(setAutostart(false, "/x"));
}

TEST(Session, AutostartFailureCarriesTheReason) {
    const fs::path dir = autostartEntryPath().parent_path();
    fs::remove_all(dir);
    // A plain file in the folder's place makes the write fail even for root, whom permissions
    // would not stop.
    std::ofstream(dir.string()) << "a file where the folder should be";
    auto err = setAutostart(true, "/opt/orvane");
    // Removed before the assertions, since a fatal one returns at once and would leave the file in
    // the way of later tests.
    fs::remove(dir);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message().rfind("자동 시작 등록 실패: ", 0), 0u) << err->message();
}

TEST(Session, OneInstanceHoldsTheLock) {
    bool taken = false;
    UniqueFd first = lockSingleInstance(taken);
    ASSERT_TRUE(first);
    EXPECT_FALSE(taken);
    // The second attempt comes from the same process, so the lock has to conflict between two
    // descriptors of one process, which classic POSIX record locks do not do.
    UniqueFd second = lockSingleInstance(taken);
    EXPECT_FALSE(second);
    EXPECT_TRUE(taken);
    first.reset();
    UniqueFd third = lockSingleInstance(taken);
    EXPECT_TRUE(third);
    // taken was true from the attempt before, so the call has to clear it on success.
    EXPECT_FALSE(taken);
}

TEST(Session, DetachedProgramsGetNoDescriptorsOfOurs) {
    bool taken = false;
    // Held while the program starts, so that there is a descriptor that could be inherited.
    UniqueFd lock = lockSingleInstance(taken);
    ASSERT_TRUE(lock);
    const fs::path out = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "fds.txt";
    const fs::path done = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "done";
    // $$ is the shell's own process id, so ls lists the shell's descriptors. The paths travel as
    // arguments and need no quoting inside the script; the second "sh" fills $0. The done file is
    // touched after ls has ended, so once it exists the listing is complete.
    ASSERT_FALSE(spawnDetached("sh", {"-c", "ls -l /proc/$$/fd > \"$1\"; touch \"$2\"", "sh",
                                      out.string(), done.string()}));
    ASSERT_TRUE(eventually([&] { return fs::exists(done); }));
    const std::string listing = readAll(out);
    // ls -l prints the target of each descriptor, so an inherited lock would show up by its file
    // name.
    EXPECT_EQ(listing.find(instanceLockPath().filename().string()), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 0 -> /dev/null"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 2 -> /dev/null"), std::string::npos) << listing;
}

TEST(Session, MissingProgramIsAnError) {
    // Detaching must not hide a failed start: the error has to come back to the caller.
    auto err = spawnDetached("orvane-no-such-program", {});
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "orvane-no-such-program: No such file or directory");
}

TEST(Session, RunningExecutableIsThisTest) {
    auto exe = runningExecutable();
    ASSERT_TRUE(exe) << exe.error().message();
    EXPECT_EQ(exe->filename(), "orvane_x11_tests");
}

}  // namespace
}  // namespace orvane::x11::test

// The install steps in order, on real files in a fresh folder, with a scripted
// agent port and a system that fails on demand.
#include "installer/install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/crypto.h"
#include "fake_http.h"

namespace orvane::installer {
namespace {

namespace fs = std::filesystem;
using test::bootBody;
using test::FakePort;
using test::Request;
using test::reply;
using test::Succeeded;

// A missing file gives a marker text instead of an exception, so a comparison fails with a
// readable message. The stream's state tells whether the file could be opened; an existing empty
// file gives an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<missing>";
}

// Creates the missing parent folders and replaces any earlier content. The temporary stream is
// closed at the end of the statement, so the bytes are in the file on return.
void writeFile(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The real file system, renames recorded and, on demand, failing.
class ScriptedFiles final : public fsx::FileSystem {
public:
    // Keeps a reference to the caller's log, so removals and renames appear in one sequence with
    // the steps FakeSystem records.
    explicit ScriptedFiles(std::vector<std::string>& log) : log_(log) {}
    // Renames that fail before doing anything: a test decides by the two paths.
    std::function<Status(const fsx::Path&, const fsx::Path&)> failRename = [](auto&, auto&) {
        return Status{};
    };

    Status MakeDirs(const fsx::Path& dir) override { return fsx::Real().MakeDirs(dir); }
    Result<std::unique_ptr<fsx::TempFile>> CreateTemp(const fsx::Path& d, std::string_view p,
                                                      std::string_view s) override {
        return fsx::Real().CreateTemp(d, p, s);
    }
    Result<std::string> ReadFile(const fsx::Path& f) override { return fsx::Real().ReadFile(f); }
    Status Remove(const fsx::Path& f) override {
        log_.push_back("remove " + f.filename().string());
        return fsx::Real().Remove(f);
    }
    Status Rename(const fsx::Path& from, const fsx::Path& to) override {
        log_.push_back("rename " + from.filename().string() + " -> " + to.filename().string());
        if (auto err = failRename(from, to)) return err;
        return fsx::Real().Rename(from, to);
    }
    void SyncFolder(const fsx::Path& d) override { fsx::Real().SyncFolder(d); }
    Result<bool> Exists(const fsx::Path& f) override { return fsx::Real().Exists(f); }
    Result<std::vector<fsx::DirEntry>> ListDir(const fsx::Path& d) override {
        return fsx::Real().ListDir(d);
    }
    Result<fsx::Time> ModifiedTime(const fsx::Path& f) override { return fsx::Real().ModifiedTime(f); }

private:
    std::vector<std::string>& log_;
};

// Files are real and lie under a private root; the agent, auto start, the lock and time are
// simulated. Steps that change something go to `log` in order, while probes and pauses are kept in
// `port` and `pauses`. Tests change the public members before calling install().
class FakeSystem final : public System {
public:
    FakeSystem() {
        uint8_t random[8];
        if (crypto::RandomBytes(random, sizeof random)) throw std::runtime_error("no randomness");
        // Eight random bytes give 16 hex digits, so tests running at the same time get separate
        // folders.
        root = fs::temp_directory_path() / ("orvane-install-" + crypto::Hex(random, sizeof random));
        installed = root / "Local" / "Orvane" / "OrvaneAgent.exe";
        running = root / "Downloads" / "OrvaneAgent.exe";
        // Only the downloaded file exists at the start. The install folder is left out, so a test
        // can tell whether install() got as far as creating it.
        writeFile(running, "new build");
        // An agent that comes up at the third probe.
        port.answer = [this](const Request& r) -> Result<HttpReply> {
            // Probes are told apart by their time-out alone. A handshake probe is refused before
            // the counter is touched; of the readiness probes the first two are refused and the
            // third is answered.
            if (r.timeout != readyTimeout || ++readyAnswers < 3) return test::refused();
            return reply(200, bootBody("7.0.0-beta1"));
        };
    }
    ~FakeSystem() override {
        std::error_code ec;
        // The overload with an error code keeps a failed clean-up from throwing out of the
        // destructor.
        fs::remove_all(root, ec);
    }

    LetterCase pathCase() override { return letterCase; }
    fsx::Path appPath() override { return installed; }
    fsx::FileSystem& files() override { return files_; }
    Status makePrivateDirs(const fsx::Path& dir) override {
        // Paths are logged relative to the random root and with forward slashes, so expected logs
        // are the same in each run and on each platform.
        log.push_back("mkdir " + fs::relative(dir, root).generic_string());
        fs::create_directories(dir);
        return std::nullopt;
    }
    Result<fsx::Path> runningExecutable() override { return running; }
    bool sameFile(const fsx::Path& a, const fsx::Path& b) override {
        std::error_code ec;
        // With an error code, a path that does not exist gives false instead of an exception. This
        // is the normal case on a first install.
        return fs::equivalent(a, b, ec);
    }
    Status copyFile(const fsx::Path& from, const fsx::Path& to) override {
        log.push_back("copy " + fs::relative(from, root).generic_string() + " -> " + to.filename().string());
        // The step is logged but nothing is written when a copy is made to fail.
        if (copyError) return copyError;
        writeFile(to, readFile(from));
        return std::nullopt;
    }
    Status enableAutoStart() override {
        log.push_back("autostart");
        return autoStartError;
    }
    // Counts down one per call: with 4 the lock is held for four calls and free at the fifth. The
    // check for more than 0 comes first, so the counter stops at 0.
    bool agentLockHeld() override { return lockHeldFor > 0 && lockHeldFor--; }
    Status startAgent(const fsx::Path& exe) override {
        log.push_back("start " + fs::relative(exe, root).generic_string());
        return startError;
    }
    void openPage() override { log.push_back("open page"); }
    // Counts pauses by their length in milliseconds without sleeping, so a test can tell the 150
    // ms waits of a locked file from the 100 ms waits.
    void pause(std::chrono::milliseconds d) override { pauses[d.count()]++; }
    std::unique_ptr<HttpClient> agentClient(std::chrono::milliseconds timeout) override {
        return port.client(timeout);
    }

    // What happened, without the pauses and the probes.
    std::vector<std::string> log;
    std::map<long long, int> pauses;
    FakePort port;
    int readyAnswers = 0;
    fs::path root, installed, running;
    Status copyError, autoStartError, startError;
    int lockHeldFor = 0;
    LetterCase letterCase = LetterCase::Ignored;

    // `+=` appends to the file name itself, giving "OrvaneAgent.exe.new"; `/` would give a path
    // inside a folder of that name.
    fs::path companion(const char* suffix) const { return fs::path(installed) += suffix; }
    ScriptedFiles& scripted() { return files_; }

private:
    // `log` is declared above this member and is therefore already constructed when its reference
    // is handed over.
    ScriptedFiles files_{log};
};

// The complete sequence when nothing is installed yet: there is no old copy, so no step concerns
// ".previous". The new file is copied beside its target first and takes the final name by a
// rename.
const std::vector<std::string> firstInstall = {
    "mkdir Local/Orvane",
    "copy Downloads/OrvaneAgent.exe -> OrvaneAgent.exe.new",
    "rename OrvaneAgent.exe.new -> OrvaneAgent.exe",
    "autostart",
    "start Local/Orvane/OrvaneAgent.exe",
    "open page",
};

TEST(Install, FirstInstallCopiesStartsAndOpensThePage) {
    FakeSystem sys;
    EXPECT_TRUE(Succeeded(install(sys)));
    EXPECT_EQ(sys.log, firstInstall);
    EXPECT_EQ(readFile(sys.installed), "new build");
    EXPECT_FALSE(fs::exists(sys.companion(".previous")));
    EXPECT_FALSE(fs::exists(sys.companion(".new")));
    // One handshake probe, then readiness probes until the third answered.
    EXPECT_EQ(sys.port.count("GET", "/api/boot"), 1 + 3);
    EXPECT_EQ(sys.port.requests[0].timeout, std::chrono::milliseconds(1200));
    // Starts at 1 to skip the handshake probe, which has the longer time-out and the larger limit.
    for (size_t i = 1; i < sys.port.requests.size(); ++i) {
        EXPECT_EQ(sys.port.requests[i].timeout, std::chrono::milliseconds(250));
        EXPECT_EQ(sys.port.requests[i].limit, 1024u);
    }
    // Three readiness probes go with three pauses of 100 ms; the handshake found nobody and did
    // not wait.
    EXPECT_EQ(sys.pauses, (std::map<long long, int>{{100, 3}}));
}

// Three generations meet here: the older build is deleted, the old build becomes ".previous" and
// the new one takes its place. The stale ".new" is simply overwritten by the copy. The removal
// must come before the rename that reuses the name.
TEST(Install, ReplacingKeepsExactlyOnePrevious) {
    FakeSystem sys;
    writeFile(sys.installed, "old build");
    writeFile(sys.companion(".previous"), "older build");
    writeFile(sys.companion(".new"), "half a copy left by a failed run");
    EXPECT_TRUE(Succeeded(install(sys)));
    EXPECT_EQ(sys.log, (std::vector<std::string>{
                           "mkdir Local/Orvane",
                           "copy Downloads/OrvaneAgent.exe -> OrvaneAgent.exe.new",
                           "remove OrvaneAgent.exe.previous",
                           "rename OrvaneAgent.exe -> OrvaneAgent.exe.previous",
                           "rename OrvaneAgent.exe.new -> OrvaneAgent.exe",
                           "autostart",
                           "start Local/Orvane/OrvaneAgent.exe",
                           "open page",
                       }));
    EXPECT_EQ(readFile(sys.installed), "new build");
    EXPECT_EQ(readFile(sys.companion(".previous")), "old build");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(sys.installed.parent_path()))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, hence the sort. The listing also shows that no other file is
    // left behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"OrvaneAgent.exe", "OrvaneAgent.exe.previous"}));
}

// When the running file already is the installed one, copying and renaming are skipped, but auto
// start, start and page still follow. Otherwise the program would move itself to ".previous".
TEST(Install, TheInstalledCopyItselfCopiesNothing) {
    FakeSystem sys;
    writeFile(sys.installed, "installed build");
    std::vector<fs::path> runs = {sys.installed};
    // The same path in other letter case, and with a detour through "..".
    std::string upper = sys.installed.generic_string();
    const size_t at = upper.rfind("Local/Orvane/OrvaneAgent.exe");
    // Only the tail is changed, so the root stays valid. On a file system that tells case apart
    // this path does not exist, and the match has to come from comparing the names.
    upper.replace(at, std::string::npos, "LOCAL/orvane/ORVANEAGENT.EXE");
    runs.push_back(upper);
    runs.push_back(sys.root / "Local" / "Orvane" / ".." / "Orvane" / "OrvaneAgent.exe");
    for (const auto& running : runs) {
        sys.running = running;
        sys.log.clear();
        // One system serves all three runs, so the counter is reset to make each run wait for its
        // third readiness probe again.
        sys.readyAnswers = 0;
        EXPECT_TRUE(Succeeded(install(sys))) << running;
        EXPECT_EQ(sys.log, (std::vector<std::string>{"mkdir Local/Orvane", "autostart",
                                                     "start Local/Orvane/OrvaneAgent.exe", "open page"}))
            << running;
        EXPECT_EQ(readFile(sys.installed), "installed build");
        EXPECT_FALSE(fs::exists(sys.companion(".new")));
    }
}

TEST(Install, ALinkToTheInstalledCopyCountsAsIt) {
    FakeSystem sys;
    writeFile(sys.installed, "installed build");
    std::error_code ec;
    // The link has another name in another folder, so comparing paths cannot reveal it; sameFile()
    // has to.
    fs::create_symlink(sys.installed, sys.root / "Downloads" / "shortcut.exe", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    sys.running = sys.root / "Downloads" / "shortcut.exe";
    EXPECT_TRUE(Succeeded(install(sys)));
    // Step 0 is the mkdir. With "autostart" directly after it, there was no copy and no rename.
    EXPECT_EQ(sys.log[1], "autostart");
}

TEST(Install, ARunningOldAgentIsStoppedFirst) {
    FakeSystem sys;
    bool quit = false;
    sys.port.answer = [&](const Request& r) -> Result<HttpReply> {
        if (r.method == "POST") {
            quit = true;
            return reply(200);
        }
        // Two agents share the port in turn. The longer time-out marks the handshake, which sees
        // the old version until the quit and then a closed port; the shorter one marks the
        // readiness probes, which meet the new build at once.
        if (r.timeout == handshakeTimeout)
            return quit ? Result<HttpReply>(test::refused()) : reply(200, bootBody("6.3.1"));
        return reply(200, bootBody("7.0.0-beta1"));
    };
    EXPECT_TRUE(Succeeded(install(sys)));
    EXPECT_TRUE(quit);
    // Stopping the old agent adds nothing to the log, and no installed file exists here, so the
    // steps equal those of a first install.
    EXPECT_EQ(sys.log, firstInstall);
}

// The handshake comes before any change on disk: when it fails, not even the install folder has
// been created.
TEST(Install, HandshakeFailuresTouchNothing) {
    const std::vector<std::pair<HttpReply, std::string>> cases = {
        {reply(302, ""), "포트 8765를 다른 프로그램이 사용 중입니다. 종료한 후 다시 실행해 주세요"},
        {reply(200, bootBody("8.0")), "포트 8765를 다른 프로그램이 사용 중입니다. 종료한 후 다시 실행해 주세요"},
        {reply(403, "token"), "이전 실행 도구 종료 거부: 403"},
    };
    for (const auto& [answer, message] : cases) {
        FakeSystem sys;
        sys.port.answer = [&](const Request& r) -> Result<HttpReply> {
            if (r.method == "POST") return answer;
            // For the 403 row the probe must show a valid agent, so that the refusal comes from
            // the quit request. In the other rows the probe itself gets the foreign answer.
            return answer.status == 403 ? reply(200, bootBody("7.0.0-beta1")) : answer;
        };
        auto err = install(sys);
        ASSERT_TRUE(err);
        EXPECT_EQ(err->message(), message);
        EXPECT_TRUE(sys.log.empty());
        EXPECT_FALSE(fs::exists(sys.installed.parent_path()));
    }
}

// Only the backup rename is blocked. It is tried 20 times with a 150 ms pause after each failure,
// the last included, so 3 seconds of pauses pass before the error is returned.
TEST(Install, LockedInstalledCopyIsTried20Times) {
    FakeSystem sys;
    writeFile(sys.installed, "old build");
    writeFile(sys.companion(".previous"), "older build");
    sys.scripted().failRename = [&](const fsx::Path& from, const fsx::Path&) -> Status {
        if (from == sys.installed) return Error("rename: The process cannot access the file");
        return std::nullopt;
    };
    auto err = install(sys);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "기존 실행 도구 백업 중 잠금: rename: The process cannot access the file");
    int attempts = 0;
    for (const auto& l : sys.log) attempts += l == "rename OrvaneAgent.exe -> OrvaneAgent.exe.previous";
    EXPECT_EQ(attempts, 20);
    EXPECT_EQ(sys.pauses[150], 20);
    // The log ends with the last failed attempt: the new copy is not moved into place and no agent
    // is started. The installed file still has its name, so there is nothing to restore.
    EXPECT_EQ(sys.log.back(), "rename OrvaneAgent.exe -> OrvaneAgent.exe.previous");
    EXPECT_EQ(readFile(sys.installed), "old build");
    EXPECT_EQ(readFile(sys.companion(".new")), "new build");
    EXPECT_FALSE(fs::exists(sys.companion(".previous")));  // already removed
}

TEST(Install, LockThatClearsInTimeIsNoFailure) {
    FakeSystem sys;
    writeFile(sys.installed, "old build");
    int failures = 19;
    sys.scripted().failRename = [&](const fsx::Path& from, const fsx::Path&) -> Status {
        // Fails while the counter goes from 19 down to 1 and succeeds on the twentieth attempt,
        // the last one allowed. That leaves 19 pauses.
        if (from == sys.installed && failures-- > 0) return Error("locked");
        return std::nullopt;
    };
    EXPECT_TRUE(Succeeded(install(sys)));
    EXPECT_EQ(sys.pauses[150], 19);
    EXPECT_EQ(readFile(sys.companion(".previous")), "old build");
}

// At this point the old copy has already become ".previous", so giving up here would leave no
// installed program. The rename back succeeds because only moves from ".new" are blocked.
TEST(Install, FailedMoveIntoPlacePutsTheOldCopyBack) {
    FakeSystem sys;
    writeFile(sys.installed, "old build");
    sys.scripted().failRename = [&](const fsx::Path& from, const fsx::Path&) -> Status {
        if (from == sys.companion(".new")) return Error("rename: Access is denied.");
        return std::nullopt;
    };
    auto err = install(sys);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "설치 파일 교체: rename: Access is denied.");
    ASSERT_TRUE(err->cause());
    EXPECT_EQ(err->cause()->message(), "rename: Access is denied.");
    EXPECT_EQ(sys.log.back(), "rename OrvaneAgent.exe.previous -> OrvaneAgent.exe");
    EXPECT_EQ(readFile(sys.installed), "old build");
    // The copied new build stays on disk after the failure.
    EXPECT_EQ(readFile(sys.companion(".new")), "new build");
}

// Although each rename would fail, just one is attempted: without an earlier copy there is no
// backup to make and none to put back.
TEST(Install, FailedMoveIntoPlaceOnAFirstInstallRestoresNothing) {
    FakeSystem sys;
    sys.scripted().failRename = [](const fsx::Path&, const fsx::Path&) -> Status { return Error("no"); };
    auto err = install(sys);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "설치 파일 교체: no");
    EXPECT_EQ(sys.log.back(), "rename OrvaneAgent.exe.new -> OrvaneAgent.exe");
}

// Each row breaks one step. The error arrives with its own text and no added prefix, and the
// failed step is the last in the log, so nothing after it was carried out.
TEST(Install, PlatformFailuresAreShownAsTheyAre) {
    struct Case {
        std::string what;
        std::function<void(FakeSystem&)> arrange;
        std::string lastStep;
    } cases[] = {
        {"copy", [](FakeSystem& s) { s.copyError = Error("open x.new: Access is denied."); },
         "copy Downloads/OrvaneAgent.exe -> OrvaneAgent.exe.new"},
        {"autostart", [](FakeSystem& s) { s.autoStartError = Error("자동 시작 등록 실패: 5"); }, "autostart"},
        {"start", [](FakeSystem& s) { s.startError = Error("start x: The system cannot find the file"); },
         "start Local/Orvane/OrvaneAgent.exe"},
    };
    for (const auto& c : cases) {
        FakeSystem sys;
        c.arrange(sys);
        // Takes whichever of the three errors the row has set; the other two are empty.
        Status want = sys.copyError ? sys.copyError : sys.autoStartError ? sys.autoStartError : sys.startError;
        auto err = install(sys);
        ASSERT_TRUE(err) << c.what;
        EXPECT_EQ(err->message(), want->message()) << c.what;
        EXPECT_EQ(sys.log.back(), c.lastStep) << c.what;
        EXPECT_EQ(sys.port.count("GET", "/api/boot"), 1) << c.what;  // no readiness probe
    }
}

// Readiness requires exactly this build's version: a later beta, the final release and an older
// version all count as not ready. The files are installed by then, which is why the message says
// so.
TEST(Install, AgentOfAnotherBuildIsNotTakenAsReady) {
    for (std::string version : {"7.0.0-beta2", "7.0.0", "6.9"}) {
        FakeSystem sys;
        sys.port.answer = [&](const Request& r) -> Result<HttpReply> {
            if (r.timeout == handshakeTimeout) return test::refused();
            return reply(200, bootBody(version));
        };
        auto err = install(sys);
        ASSERT_TRUE(err) << version;
        EXPECT_EQ(err->message(),
                  "설치는 완료되었지만 실행 도구 연결에 실패했습니다. Windows 방화벽, 포트 충돌 및 보안 "
                  "프로그램을 확인하세요. 이전 실행 파일은 .previous로 보관됩니다");
        // One handshake probe, then 50 readiness probes with 100 ms each, so 5 seconds of pauses
        // before giving up.
        EXPECT_EQ(sys.port.count("GET", "/api/boot"), 1 + 50) << version;
        EXPECT_EQ(sys.pauses[100], 50) << version;
        EXPECT_NE(sys.log.back(), "open page") << version;
    }
}

// Looser than the identity rule about the token, which may be one byte long or absent, but strict
// about the version: letter case and a trailing space count. The letter case of the key does not.
// The padded record is 8 + 1000 + 26 = 1034 bytes long, so it is cut at 1024 before it is
// complete.
TEST(Install, ReadinessLooksAtTheVersionOnly) {
    struct Case {
        std::string body;
        bool ready;
    } cases[] = {
        {R"({"token":"x","version":"7.0.0-beta1"})", true},
        {R"({"version":"7.0.0-beta1"})", true},
        {R"({"VERSION":"7.0.0-beta1","name":"Orvane"})", true},
        {R"({"version":"7.0.0-beta1 "})", false},
        {R"({"version":"7.0.0-BETA1"})", false},
        {R"({"version":7})", false},
        {"[]", false},
        {"", false},
        {R"({"pad":")" + std::string(1000, 'x') + R"(","version":"7.0.0-beta1"})", false},  // past 1024
    };
    for (const auto& c : cases) EXPECT_EQ(readyReply(c.body), c.ready) << c.body;
}

// A 503 with the right version still counts as ready, just as the handshake ignores the status of
// an identity.
TEST(Install, ReadinessStatusIsNotLookedAt) {
    FakeSystem sys;
    sys.port.answer = [](const Request& r) -> Result<HttpReply> {
        if (r.timeout == handshakeTimeout) return test::refused();
        return reply(503, bootBody("7.0.0-beta1"));
    };
    EXPECT_TRUE(Succeeded(install(sys)));
}

TEST(Install, WaitsForAnEndingAgentToReleaseItsLock) {
    FakeSystem sys;
    sys.lockHeldFor = 4;
    EXPECT_TRUE(Succeeded(install(sys)));
    // Both kinds of wait last 100 ms and therefore share one counter.
    EXPECT_EQ(sys.pauses[100], 4 + 3);  // four lock waits, three readiness pauses
    EXPECT_EQ(sys.log, firstInstall);
}

// A lock that is still held when the waits run out is not an error: the install goes on and
// succeeds. The count stops at lockWaits although the lock would have stayed held for 1000 calls.
TEST(Install, LockWaitIsBounded) {
    FakeSystem sys;
    sys.lockHeldFor = 1000;
    EXPECT_TRUE(Succeeded(install(sys)));
    EXPECT_EQ(sys.pauses[100], lockWaits + 3);
}

// None of these files need to exist, as the comparison works on the names. Ignoring case must also
// cover accented Latin, Greek and Cyrillic letters, not just ASCII. A detour through ".." is
// resolved in both modes, and a longer file name or another folder is never the same path.
TEST(Install, PathsCompareIgnoringLetterCaseWhereTheSystemDoes) {
    struct Case {
        std::string a, b;
        bool sameIgnoringCase, sameWithCase;
    } cases[] = {
        {"/Users/Kim/AppData/Local/Orvane/OrvaneAgent.exe", "/users/kim/appdata/local/orvane/orvaneagent.exe", true,
         false},
        {"/사용자/Kim/Orvane/OrvaneAgent.exe", "/사용자/KIM/ORVANE/ORVANEAGENT.EXE", true, false},
        {"/Ünïcödé/ΑΒΓ/Орване.exe", "/ünïcödé/αβγ/орване.EXE", true, false},
        {"/a/Orvane/OrvaneAgent.exe", "/a/Orvane/../Orvane/OrvaneAgent.exe", true, true},
        {"/a/Orvane/OrvaneAgent.exe", "/a/Orvane/OrvaneAgent.exe.new", false, false},
        {"/a/Orvane/OrvaneAgent.exe", "/b/Orvane/OrvaneAgent.exe", false, false},
    };
    for (const auto& c : cases) {
        const fsx::Path a = fsx::PathFromUtf8(c.a), b = fsx::PathFromUtf8(c.b);
        EXPECT_EQ(samePath(a, b, LetterCase::Ignored), c.sameIgnoringCase) << c.a << " " << c.b;
        EXPECT_EQ(samePath(a, b, LetterCase::Significant), c.sameWithCase) << c.a << " " << c.b;
    }
}

// Where names tell case apart (Linux), the same path in other letter case is
// another file: it is installed like any download.
TEST(Install, OtherLetterCaseIsAnotherFileWhereCaseIsSignificant) {
    FakeSystem sys;
    sys.letterCase = LetterCase::Significant;
    writeFile(sys.installed, "installed build");
    std::string upper = sys.installed.generic_string();
    // Only the file name changes, so both files lie side by side in the install folder.
    upper.replace(upper.rfind("OrvaneAgent.exe"), std::string::npos, "ORVANEAGENT.EXE");
    sys.running = upper;
    writeFile(sys.running, "new build");
    // Where the file system ignores case, the write above has replaced the installed copy itself,
    // and the test has no second file to work with.
    if (fs::equivalent(sys.running, sys.installed)) GTEST_SKIP() << "this file system ignores letter case";
    EXPECT_TRUE(Succeeded(install(sys)));
    EXPECT_EQ(readFile(sys.installed), "new build");
    EXPECT_EQ(readFile(sys.companion(".previous")), "installed build");
}

// Whatever the code beneath an entry throws ends as its one message.
TEST(Install, NothingEscapesAnEntry) {
    // A standard exception gives its own text, and a thrown value of another type gives a fixed
    // one. A normal result passes through unchanged, here the empty Status that means success.
    EXPECT_EQ(guarded([]() -> Status { throw std::runtime_error("out of memory"); })->message(), "out of memory");
    EXPECT_EQ(guarded([]() -> Status { throw 42; })->message(), "unexpected failure");
    EXPECT_FALSE(guarded([] { return Status{}; }));
}

}  // namespace
}  // namespace orvane::installer

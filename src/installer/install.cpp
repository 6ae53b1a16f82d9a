#include "installer/install.h"

#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "agent/state.h"
#include "core/jsonio/json.h"
#include "core/text/format.h"
#include "installer/installer.h"

namespace orvane::installer {

namespace {

fsx::Path withSuffix(const fsx::Path& p, const char* suffix) {
    fsx::Path out = p;
    out += suffix;
    return out;
}

fsx::Path absoluteOrAsIs(const fsx::Path& p) {
    std::error_code ec;
    fsx::Path abs = std::filesystem::absolute(p, ec);
    return ec ? p : abs.lexically_normal();
}

bool isInstalledCopy(System& sys, const fsx::Path& running, const fsx::Path& installed) {
    // The identity check also catches what names differ in more than letter
    // case: short 8.3 names, links, another drive letter for the same folder.
    return samePath(running, installed, sys.pathCase()) || sys.sameFile(running, installed);
}

bool exists(System& sys, const fsx::Path& p) {
    auto found = sys.files().Exists(p);
    return found.ok() && *found;  // a failed test counts as absent
}

// Copies through ".new", moves the installed copy aside to ".previous" (only
// one is kept) and the new one into place; on a failure of that last move the
// old copy goes back.
Status replaceInstalledCopy(System& sys, const fsx::Path& running, const fsx::Path& installed) {
    const fsx::Path fresh = withSuffix(installed, ".new");
    const fsx::Path previous = withSuffix(installed, ".previous");
    if (auto err = sys.copyFile(running, fresh)) return err;

    bool movedAside = false;
    if (exists(sys, installed)) {
        (void)sys.files().Remove(previous);
        Status last;
        for (int attempt = 0; attempt < backupAttempts; ++attempt) {
            // A running or scanned copy can be locked for a moment.
            last = sys.files().Rename(installed, previous);
            if (!last) break;
            sys.pause(backupPause);
        }
        if (last) return Error::wrap(std::string(backupLockedPrefix), *last);
        movedAside = true;
    }
    Status err = sys.files().Rename(fresh, installed);
    if (err && movedAside) (void)sys.files().Rename(previous, installed);
    sys.files().SyncFolder(fsx::FolderOf(installed));
    if (err) return Error::wrap(std::string(replaceFailedPrefix), *err);
    return std::nullopt;
}

// An agent that has just closed its port may still be ending; started now,
// the new agent would find its lock taken and end at once.
void waitForAgentLock(System& sys) {
    for (int wait = 0; wait < lockWaits && sys.agentLockHeld(); ++wait) sys.pause(lockPause);
}

bool waitUntilReady(System& sys) {
    for (int probe = 0; probe < readyProbes; ++probe) {
        sys.pause(readyPause);
        auto reply = sys.agentClient(readyTimeout)->get(bootPath, readyLimit);
        if (reply && readyReply(reply->body)) return true;
    }
    return false;
}

}  // namespace

bool readyReply(std::string_view body) {
    auto doc = jsonio::ParseFirst(body.substr(0, readyLimit));
    if (!doc) return false;
    if (auto err = jsonio::ExpectObject(*doc, "boot")) return false;
    std::string version;
    if (auto err = jsonio::ReadString(jsonio::Member(*doc, "version"), "version", version)) return false;
    return version == agent::agentVersion;
}

bool samePath(const fsx::Path& a, const fsx::Path& b, LetterCase letterCase) {
    const std::string x = fsx::PathToUtf8(absoluteOrAsIs(a)), y = fsx::PathToUtf8(absoluteOrAsIs(b));
    return letterCase == LetterCase::Ignored ? text::EqualFold(x, y) : x == y;
}

Status install(System& sys) {
    {
        auto client = sys.agentClient(handshakeTimeout);
        if (auto err = stopPreviousVersion(*client, [&sys](auto d) { sys.pause(d); })) return err;
    }
    const fsx::Path installed = sys.appPath();
    if (auto err = sys.makePrivateDirs(fsx::FolderOf(installed))) return err;
    auto running = sys.runningExecutable();
    if (!running) return running.error();
    if (!isInstalledCopy(sys, *running, installed))
        if (auto err = replaceInstalledCopy(sys, *running, installed)) return err;

    if (auto err = sys.enableAutoStart()) return err;
    waitForAgentLock(sys);
    if (auto err = sys.startAgent(installed)) return err;
    if (!waitUntilReady(sys)) return Error(std::string(notConnectedMessage));
    sys.openPage();
    return std::nullopt;
}

Status stopPreviousVersion() {
    return guarded([] {
        auto client = makeHttpClient(agentHost, agentPort, handshakeTimeout);
        return stopPreviousVersion(*client, [](auto d) { std::this_thread::sleep_for(d); });
    });
}

Status guarded(const std::function<Status()>& entry) {
    try {
        return entry();
    } catch (const std::exception& e) {
        return Error(e.what());
    } catch (...) {
        return Error("unexpected failure");
    }
}

}  // namespace orvane::installer

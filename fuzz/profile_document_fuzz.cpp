// The saved-macro reader, through LoadWithSettings on a folder held in memory:
// the fuzzer's bytes are the file of the name "fuzz". A file that loads must
// save and load again to the same steps and settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "core/profiles/profiles.h"

namespace {

using namespace orvane;

// Stands in for the disk so that each input starts from an empty store. Paths are plain map keys:
// no folders exist, and nothing outlives the object.
class MemoryFs final : public fsx::FileSystem {
public:
    std::map<fsx::Path, std::string> files;

    Status MakeDirs(const fsx::Path&) override { return std::nullopt; }
    Result<std::unique_ptr<fsx::TempFile>> CreateTemp(const fsx::Path& dir, std::string_view prefix,
                                                      std::string_view suffix) override {
        // Holds a reference to the MemoryFs that made it, so it must not outlive that object. Its
        // constructor enters an empty file at once, so a temporary file exists before the first
        // Write.
        struct Temp final : fsx::TempFile {
            MemoryFs& fs;
            fsx::Path p;
            Temp(MemoryFs& f, fsx::Path path) : fs(f), p(std::move(path)) { fs.files[p]; }
            const fsx::Path& path() const override { return p; }
            Status Write(std::string_view bytes) override {
                // Looks the file up by path at every call: a Write after Rename would start a new
                // file under the old name.
                fs.files[p].append(bytes);
                return std::nullopt;
            }
            Status Sync() override { return std::nullopt; }
            Status Close() override { return std::nullopt; }
        };
        // The counter makes each name new within one input, so two temporary files with the same
        // prefix and suffix never share an entry.
        fsx::Path p = dir / (std::string(prefix) + std::to_string(++counter_) + std::string(suffix));
        return std::unique_ptr<fsx::TempFile>(std::make_unique<Temp>(*this, p));
    }
    Result<std::string> ReadFile(const fsx::Path& file) override {
        auto it = files.find(file);
        if (it == files.end()) return Error("not found", ErrorKind::NotFound);
        return it->second;
    }
    Status Remove(const fsx::Path& file) override {
        if (!files.erase(file)) return Error("not found", ErrorKind::NotFound);
        return std::nullopt;
    }
    Status Rename(const fsx::Path& from, const fsx::Path& to) override {
        auto it = files.find(from);
        if (it == files.end()) return Error("not found", ErrorKind::NotFound);
        // Replaces a file already at the target. The insertion that files[to] may cause leaves the
        // iterator valid, as std::map guarantees.
        files[to] = std::move(it->second);
        files.erase(from);
        return std::nullopt;
    }
    void SyncFolder(const fsx::Path&) override {}
    Result<bool> Exists(const fsx::Path& file) override { return files.count(file) > 0; }
    Result<fsx::Time> ModifiedTime(const fsx::Path& file) override {
        if (!files.count(file)) return Error("not found", ErrorKind::NotFound);
        return fsx::Time{};
    }
    Result<std::vector<fsx::DirEntry>> ListDir(const fsx::Path&) override {
        std::vector<fsx::DirEntry> out;
        // The folder asked for is ignored and every entry is listed, so a temporary file left
        // behind would be offered to List as well.
        for (const auto& [path, _] : files) out.push_back({fsx::PathToUtf8(path.filename()), false});
        return out;
    }

private:
    int counter_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fsx::Path folder = "lib";
    MemoryFs fs;
    fs.files[profiles::FileName(folder, "fuzz")] =
        std::string(reinterpret_cast<const char*>(data), size);
    auto loaded = profiles::LoadWithSettings(folder, "fuzz", fs);
    // Runs before the result of the load is looked at: listing must succeed even when the one file
    // in the folder is refused.
    auto listed = profiles::List(folder, fs);
    if (!listed) std::abort();
    if (!loaded) {
        // A refusal is a fine outcome, but it must say why.
        if (loaded.error().message().empty()) std::abort();
        return 0;
    }
    // A file that loads must also be listed, alone and under the name it was loaded by.
    if (listed->size() != 1 || (*listed)[0] != "fuzz") std::abort();
    if (auto err = profiles::SaveWithSettings(folder, "fuzz", loaded->Events, loaded->Settings, fs))
        std::abort();
    // Reads what the save wrote over the fuzzer's bytes, so a difference from the first load means
    // that saving or reading lost something.
    auto again = profiles::LoadWithSettings(folder, "fuzz", fs);
    if (!again || again->Events != loaded->Events) std::abort();
    // An empty settings map is written as none.
    bool same = again->Settings == loaded->Settings ||
                (!again->Settings && loaded->Settings && loaded->Settings->empty());
    if (!same) std::abort();
    return 0;
}

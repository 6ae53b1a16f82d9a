#pragma once
// Fixtures shared by the core tests: a fresh folder per test and a file
// system that fails on demand at one step of a crash-safe replace.
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/crypto.h"
#include "core/fsx/fsx.h"

namespace orvane::test {

// A new, empty folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        uint8_t random[8];
        if (crypto::RandomBytes(random, sizeof random)) throw std::runtime_error("no randomness");
        path_ = std::filesystem::temp_directory_path() /
                ("orvane-test-" + crypto::Hex(random, sizeof random));
        std::filesystem::create_directories(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const fsx::Path& path() const { return path_; }
    fsx::Path operator/(std::string_view name) const { return path_ / fsx::PathFromUtf8(name); }

    // Names of the entries, sorted.
    std::vector<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.insert(fsx::PathToUtf8(e.path().filename()));
        return {names.begin(), names.end()};
    }

private:
    fsx::Path path_;
};

inline std::string ReadText(const fsx::Path& p) {
    auto r = fsx::Real().ReadFile(p);
    return r ? *r : "<missing: " + r.error().message() + ">";
}

inline void WriteText(const fsx::Path& p, std::string_view text) {
    auto tmp = fsx::WriteTemp(fsx::Real(), fsx::FolderOf(p), "fixture-", ".tmp", text);
    if (!tmp || fsx::Real().Rename(*tmp, p)) throw std::runtime_error("cannot write fixture");
}

// The steps of a save that can fail, in the order a save takes them.
enum class Step {
    CreateTemp, Write, Sync, Close, RenameToBackup, RenameIntoPlace, RenameBack, SyncFolder, RemoveBackup
};

inline const char* StepName(Step s) {
    switch (s) {
        case Step::CreateTemp: return "CreateTemp";
        case Step::Write: return "Write";
        case Step::Sync: return "Sync";
        case Step::Close: return "Close";
        case Step::RenameToBackup: return "RenameToBackup";
        case Step::RenameIntoPlace: return "RenameIntoPlace";
        case Step::RenameBack: return "RenameBack";
        case Step::SyncFolder: return "SyncFolder";
        case Step::RemoveBackup: return "RemoveBackup";
    }
    return "?";
}

// The real file system, except that the chosen steps fail (after doing
// nothing) with "injected <step>". Every step of a save taken is recorded.
class FailingFs final : public fsx::FileSystem {
public:
    std::set<Step> fail;
    std::vector<Step> taken;

    Status MakeDirs(const fsx::Path& dir) override { return real().MakeDirs(dir); }

    Result<std::unique_ptr<fsx::TempFile>> CreateTemp(const fsx::Path& dir, std::string_view prefix,
                                                      std::string_view suffix) override {
        if (auto err = Take(Step::CreateTemp)) return *err;
        auto file = real().CreateTemp(dir, prefix, suffix);
        if (!file) return file.error();
        return std::unique_ptr<fsx::TempFile>(new File(*this, std::move(file.value())));
    }

    Result<std::string> ReadFile(const fsx::Path& file) override { return real().ReadFile(file); }
    // Removals are not recorded in `taken` (the sequences tests compare are
    // those of a save's writes and renames). With RemoveBackup a backup that
    // is there cannot be removed, as one held open by another program.
    Status Remove(const fsx::Path& file) override {
        auto there = real().Exists(file);
        if (file.extension() == ".bak" && fail.count(Step::RemoveBackup) && there.ok() && *there)
            return Error(std::string("injected ") + StepName(Step::RemoveBackup));
        return real().Remove(file);
    }

    Status Rename(const fsx::Path& from, const fsx::Path& to) override {
        Step step = to.extension() == ".bak"     ? Step::RenameToBackup
                    : from.extension() == ".bak" ? Step::RenameBack
                                                 : Step::RenameIntoPlace;
        if (auto err = Take(step)) return err;
        return real().Rename(from, to);
    }

    void SyncFolder(const fsx::Path& dir) override {
        (void)Take(Step::SyncFolder);  // nothing to report: a folder flush is best effort
        real().SyncFolder(dir);
    }
    Result<bool> Exists(const fsx::Path& file) override { return real().Exists(file); }
    Result<std::vector<fsx::DirEntry>> ListDir(const fsx::Path& dir) override {
        return real().ListDir(dir);
    }
    Result<fsx::Time> ModifiedTime(const fsx::Path& file) override { return real().ModifiedTime(file); }

private:
    class File final : public fsx::TempFile {
    public:
        File(FailingFs& fs, std::unique_ptr<fsx::TempFile> inner) : fs_(fs), inner_(std::move(inner)) {}
        const fsx::Path& path() const override { return inner_->path(); }
        Status Write(std::string_view bytes) override {
            if (auto err = fs_.Take(Step::Write)) return err;
            return inner_->Write(bytes);
        }
        Status Sync() override {
            if (auto err = fs_.Take(Step::Sync)) return err;
            return inner_->Sync();
        }
        // A failed close still releases the file, as on the real systems.
        Status Close() override {
            auto err = fs_.Take(Step::Close);
            auto real = inner_->Close();
            return err ? err : real;
        }

    private:
        FailingFs& fs_;
        std::unique_ptr<fsx::TempFile> inner_;
    };

    static fsx::FileSystem& real() { return fsx::Real(); }

    Status Take(Step s) {
        taken.push_back(s);
        if (fail.count(s)) return Error(std::string("injected ") + StepName(s));
        return std::nullopt;
    }
};

}  // namespace orvane::test

// Files: saving and loading a 20,000-step workspace and a library entry, beside
// writing + fsyncing (and reading) the same bytes raw; the same for macros of
// pictures at the limits; Validate of 20,000 steps and of those macros; List
// of a library of 1,000 macros.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/profiles/profiles.h"
#include "core/storage/workspace.h"
#include "core/text/base64.h"
#include "core/timeline/event.h"
#include "core/timeline/picture.h"
#include "core/vision/png.h"

namespace {

using namespace orvane;
namespace fs = std::filesystem;

// A macro of the greatest length allowed, made by counting rather than at random, so that each run
// of the program handles the same steps. X runs over 100..1599, Y over 100..999 and the delay over
// 0..49 ms.
timeline::Events bigMacro() {
    timeline::Events steps;
    for (size_t i = 0; i < timeline::MaxEvents; ++i) {
        timeline::Event e;
        switch (i % 4) {
        case 0: e.Type = "move"; break;
        case 1: e.Type = "click"; e.Button = "left"; break;
        case 2: e.Type = "key_down"; e.Key = 0x41; break;
        default: e.Type = "key_up"; e.Key = 0x41; break;
        }
        e.X = static_cast<int64_t>(100 + i % 1500);
        e.Y = static_cast<int64_t>(100 + i % 900);
        e.DelayMs = static_cast<int64_t>(i % 50);
        steps.push_back(e);
    }
    return steps;
}

// Built on the first call and then shared by reference, so the benchmarks work on one list and do
// not pay for copies.
const timeline::Events& macro() {
    static const timeline::Events steps = bigMacro();
    return steps;
}

// The folder is left in place afterwards, and benchmarks that pass the same name share its files.
// An existing folder is no error.
fs::path folder(const char* name) {
    // Beside the build, on the same file system as a real install would use
    // (not a tmpfs /tmp).
    fs::path dir = fs::current_path() / "bench-files" / name;
    fs::create_directories(dir);
    return dir;
}

const profiles::Settings settings = std::map<std::string, double>{
    {"recordRepeat", 1}, {"recordSpeed", 1}};

// The baseline for the saves: one write and one fsync straight onto the target file. A short write
// counts as a failure, and any failure aborts the whole program, so no time is reported for bytes
// that were not written.
void rawWrite(const fs::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
}

// A file that cannot be opened gives an empty string, not an error, so callers write the file
// first.
std::string rawRead(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void BM_WorkspaceSave(benchmark::State& state) {
    const auto file = folder("ws") / "workspace.json";
    for (auto _ : state)
        if (storage::Save(file, macro())) state.SkipWithError("save failed");
    // The size is taken after the loop, when the file is sure to have been written by this
    // benchmark.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(file)));
}

void BM_WorkspaceRawWriteFsync(benchmark::State& state) {
    // Encoded before the loop, so only the write and the fsync are timed. The result is
    // dereferenced unchecked: the macro must be one that Encode accepts.
    const std::string bytes = *storage::Encode(macro());
    const auto file = folder("raw") / "workspace.json";
    for (auto _ : state) rawWrite(file, bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_WorkspaceLoad(benchmark::State& state) {
    // Saves the file itself instead of relying on BM_WorkspaceSave, which a benchmark filter may
    // have left out.
    const auto file = folder("ws") / "workspace.json";
    (void)storage::Save(file, macro());
    for (auto _ : state) {
        auto loaded = storage::Load(file);
        if (!loaded || loaded->size() != macro().size()) state.SkipWithError("load failed");
        // loaded is destroyed at the end of each pass, so freeing the steps is part of the
        // measured time.
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_WorkspaceRawRead(benchmark::State& state) {
    const auto file = folder("raw") / "workspace.json";
    // The file has just been written, so the reads normally come from the system's file cache and
    // show the cost of copying rather than of the disk.
    rawWrite(file, *storage::Encode(macro()));
    for (auto _ : state) benchmark::DoNotOptimize(rawRead(file));
}

// Each pass saves under the same name, so the library does not grow with the number of iterations.
void BM_ProfileSave(benchmark::State& state) {
    const auto dir = folder("profiles");
    for (auto _ : state)
        if (profiles::SaveWithSettings(dir, "큰 매크로", macro(), settings))
            state.SkipWithError("save failed");
}

void BM_ProfileRawWriteFsync(benchmark::State& state) {
    const auto dir = folder("profiles");
    (void)profiles::SaveWithSettings(dir, "큰 매크로", macro(), settings);
    // Reads the saved entry back to get the bytes, so the raw write carries exactly what the
    // library put on disk, settings included.
    const std::string bytes = rawRead(profiles::FileName(dir, "큰 매크로"));
    const auto file = folder("raw") / "profile.json";
    for (auto _ : state) rawWrite(file, bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ProfileLoad(benchmark::State& state) {
    const auto dir = folder("profiles");
    (void)profiles::SaveWithSettings(dir, "큰 매크로", macro(), settings);
    for (auto _ : state) {
        auto loaded = profiles::LoadWithSettings(dir, "큰 매크로");
        if (!loaded) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_ProfileRawRead(benchmark::State& state) {
    const auto dir = folder("profiles");
    (void)profiles::SaveWithSettings(dir, "큰 매크로", macro(), settings);
    // Reads the library entry in place, the same file BM_ProfileLoad goes through.
    const auto file = profiles::FileName(dir, "큰 매크로");
    for (auto _ : state) benchmark::DoNotOptimize(rawRead(file));
}

// Encoding alone, without a file; set against BM_WorkspaceSave it shows how much of a save is
// spent elsewhere.
void BM_WorkspaceEncode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(storage::Encode(macro()));
}

void BM_WorkspaceDecode(benchmark::State& state) {
    const std::string bytes = *storage::Encode(macro());
    for (auto _ : state) benchmark::DoNotOptimize(storage::Decode(bytes));
}

void BM_Validate20000(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(timeline::Validate(macro()));
}

void BM_List1000(benchmark::State& state) {
    const auto dir = folder("library");
    // The library outlives the run, so its entries are made only when fewer than 1000 are there. A
    // half-made one is completed by writing all the names 0 to 999 again. The check below wants
    // exactly 1000, so nothing else may be stored in this folder.
    if (std::distance(fs::directory_iterator(dir), fs::directory_iterator()) < 1000) {
        timeline::Events few(macro().begin(), macro().begin() + 20);
        for (int i = 0; i < 1000; ++i)
            (void)profiles::SaveWithSettings(dir, "매크로 " + std::to_string(i), few, settings);
    }
    for (auto _ : state) {
        auto names = profiles::List(dir);
        if (!names || names->size() != 1000) state.SkipWithError("list failed");
        benchmark::DoNotOptimize(names);
    }
}

// Macros of picture steps at the limits: `noisy` pictures that compress badly
// up to 1 MiB of base64 in all, or 200 one-colour pictures of 512x512 (small
// files, the most pixels to decode when the macro is checked).
timeline::Events pictureMacro(bool noisy) {
    timeline::Events steps;
    size_t data = 0;
    uint32_t seed = 7;
    // Ends at whichever limit comes first: the number of pictures, or the base64 total checked
    // below.
    while (steps.size() < timeline::MaxPictures) {
        vision::Image im(noisy ? 200 : 512, noisy ? 150 : 512);
        // The noise takes bits 16 to 23 of a generator whose seed carries on from picture to
        // picture, so no picture starts the sequence over. A one-colour picture has its index in
        // every byte: 0 for the first, 199 for the 200th.
        for (auto& b : im.Pixels)  // every picture its own: a colour of its own when one-colour
            b = static_cast<uint8_t>(noisy ? (seed = seed * 1103515245 + 12345) >> 16 : steps.size());
        timeline::Event e;
        e.Type = "wait_image";
        e.Image = text::Base64Encode(*vision::EncodePng(im.view()));
        e.Until = "appears";
        e.Ms = 1000;
        // Checked before the step is added, so the picture that would pass the limit is dropped; a
        // total exactly at the limit is allowed.
        if (data + e.Image.size() > timeline::MaxPictureData) break;
        // Has to come before the move below, which takes the string out of e.
        data += e.Image.size();
        steps.push_back(std::move(e));
    }
    return steps;
}

// The first call builds both macros, whichever is asked for. That is slow, so benchmarks that use
// the macro inside their loop call this once beforehand.
const timeline::Events& pictures(bool noisy) {
    static const timeline::Events a = pictureMacro(true), b = pictureMacro(false);
    return noisy ? a : b;
}

void BM_PicturesSave(benchmark::State& state) {
    const auto file = folder("pictures") / "workspace.json";
    (void)pictures(state.range(0));  // made before the clock runs
    for (auto _ : state)
        if (storage::Save(file, pictures(state.range(0)))) state.SkipWithError("save failed");
    // Both arguments write the same file; at this point it holds the macro of the current one.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(file)));
    // Reports how many pictures fitted, which for the noisy macro depends on how well they
    // compressed.
    state.counters["steps"] = double(pictures(state.range(0)).size());
}

void BM_PicturesRawWriteFsync(benchmark::State& state) {
    const std::string bytes = *storage::Encode(pictures(state.range(0)));
    const auto file = folder("raw") / "pictures.json";
    for (auto _ : state) rawWrite(file, bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_PicturesLoad(benchmark::State& state) {
    // The run with the other argument uses this file too, so it is saved anew here; otherwise the
    // size check could meet the wrong macro.
    const auto file = folder("pictures") / "workspace.json";
    (void)storage::Save(file, pictures(state.range(0)));
    for (auto _ : state) {
        auto loaded = storage::Load(file);
        if (!loaded || loaded->size() != pictures(state.range(0)).size()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_PicturesRawRead(benchmark::State& state) {
    const auto file = folder("raw") / "pictures.json";
    rawWrite(file, *storage::Encode(pictures(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(rawRead(file));
}

// Nothing is forgotten between passes, so this is the cost of checking pictures that were already
// decoded, apart from the first pass.
void BM_PicturesValidate(benchmark::State& state) {
    (void)pictures(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(timeline::Validate(pictures(state.range(0))));
}

// The first check of each picture, which decodes it.
void BM_PicturesValidateFirst(benchmark::State& state) {
    (void)pictures(state.range(0));
    for (auto _ : state) {
        // Inside the loop on purpose: without it only the first pass would decode. The time it
        // takes is therefore counted as well.
        timeline::ForgetDecodedPictures();
        benchmark::DoNotOptimize(timeline::Validate(pictures(state.range(0))));
    }
}

}  // namespace

// Argument 1: 1 MiB of noisy pictures; 0: 200 one-colour 512x512 pictures.
BENCHMARK(BM_PicturesSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// The benchmarks that write to disk run for at least a second each, to average over more fsyncs;
// the others keep the library's default.
BENCHMARK(BM_PicturesRawWriteFsync)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PicturesLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesRawRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesValidate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesValidateFirst)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WorkspaceRawWriteFsync)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WorkspaceLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceRawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ProfileRawWriteFsync)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ProfileLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileRawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Validate20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List1000)->Unit(benchmark::kMillisecond);

// Supplies main, which also reads the library's flags such as --benchmark_filter. Any benchmark
// can thus run alone, which is why each one prepares the files it reads.
BENCHMARK_MAIN();

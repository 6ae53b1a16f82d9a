// A POST that passes the request guard, carrying the fuzzer's bytes as its
// body, through the agent's real route table: the body reader, the endpoint's
// record decoder and whatever checks follow it. ORVANE_FUZZ_ROUTE picks the
// endpoint. The agent's active macro stays empty, so /api/play stops at its
// own checks instead of starting a run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "agent/state.h"
#include "api/api.h"
#include "platform/fake/fake_desktop.h"

namespace {

using namespace orvane;

constexpr std::string_view token = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Hands the body on in pieces, as a socket would.
class Chunks final : public api::Body {
public:
    Chunks(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
    Status read(const std::function<bool(std::string_view)>& sink) override {
        for (size_t at = 0; at < bytes_.size(); at += piece_)
            if (!sink(bytes_.substr(at, piece_))) return Error("sink refused");
        return std::nullopt;
    }

private:
    std::string_view bytes_;
    size_t piece_;
};

struct Fixture {
    std::filesystem::path dir;
    platform::fake::FakeDesktop desktop;
    agent::Agent agent;
    api::Handler handler;

    Fixture()
        : dir(std::filesystem::temp_directory_path() / ("orvane-fuzz-" + std::to_string(getpid()))),
          desktop((std::filesystem::create_directories(dir), dir)),
          agent(desktop.roles()),
          handler(api::makeAPI(agent)) {
        agent.apiToken = std::string(token);
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(instance().dir, ec); });
    }
    static Fixture& instance() {
        static Fixture f;
        return f;
    }
};

bool knownStatus(int status) {
    return status == 200 || status == 400 || status == 409 || status == 500;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& f = Fixture::instance();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Chunks body(bytes, size % 7 == 0 ? 1 : 4096);
    api::Request req{"POST", ORVANE_FUZZ_ROUTE,
                     [](std::string_view name) -> std::optional<std::string> {
                         if (name == "Host") return std::string("127.0.0.1:8765");
                         if (name == "X-Macro-Token") return std::string(token);
                         if (name == "Content-Type") return std::string("application/json");
                         return std::nullopt;
                     },
                     &body};
    api::Response res;
    f.handler(req, res);
    if (!knownStatus(res.status)) std::abort();
    if (res.status != 200 && (res.body.empty() || res.body.back() != '\n')) std::abort();
    // Saved macros and the workspace pile up otherwise; the stores keep no state in memory.
    static unsigned calls = 0;
    if (++calls % 256 == 0) {
        std::error_code ec;
        std::filesystem::remove_all(f.agent.profilesDir(), ec);
    }
    return 0;
}

// The route table: every route under every method, with and without the
// token. Method and access are checked once, before any handler runs, with the
// answers each route has always given.
#include <set>
#include <vector>

#include "api/handlers.h"
#include "fixture.h"

namespace orvane::apitest {
namespace {

// The paths that take a guarded POST. Every other path of the table is a
// read-only GET; /api/events and /api/hotkeys are both.
const std::set<std::string, std::less<>> mutationPaths = {
    "/api/events",        "/api/record",        "/api/stop",
    "/api/play",          "/api/play-key",      "/api/overlay",       "/api/settings",
    "/api/quit",          "/api/profiles/save", "/api/profiles/load",
    "/api/profiles/delete", "/api/profiles/read", "/api/profiles/rename", "/api/hotkeys", "/api/missed-picture",
    "/api/windows",
};
// A path in neither set is still tested, as a read-only GET. These entries guard against a route
// vanishing from the table, which the loop over the table's own paths could not notice.
const std::set<std::string, std::less<>> readPaths = {
    "/api/boot", "/api/health", "/api/status", "/api/events", "/api/profiles", "/api/hotkeys",
};

// Stands in for every handler: says which request reached it.
void reached(api::Api&, const api::Request& req, api::Response& res) {
    // No refusal in these tests uses 299, so seeing it proves that dispatch ran a handler. The
    // echoed method and path show that the request came through unchanged.
    res.status = 299;
    res.body = req.method + " " + req.path;
}

// Copies the real table and swaps only the handlers, so the tests run against the shipped paths
// and rules while no request can start a recording or quit the agent.
std::vector<api::Route> stubbedTable() {
    std::vector<api::Route> table(api::routeTable().begin(), api::routeTable().end());
    for (auto& route : table) route.handler = reached;
    return table;
}

using ApiRouteTest = ApiTest;

TEST_F(ApiRouteTest, EveryRouteChecksMethodAndAccessBeforeItsHandler) {
    const auto table = stubbedTable();
    std::set<std::string, std::less<>> paths;
    // A set, so a path with several table entries is tried once per method and token.
    for (const auto& route : table) paths.emplace(route.path);
    for (const auto& path : mutationPaths) EXPECT_TRUE(paths.contains(path)) << path;
    for (const auto& path : readPaths) EXPECT_TRUE(paths.contains(path)) << path;

    api::Api api{agent, "8765"};
    // The lower-case names must not match: "get" on a read path is expected to give 405, and
    // "post" on a guarded path 403, token or not.
    const std::string methods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "post", "get"};
    for (const auto& path : paths) {
        const bool mutation = mutationPaths.contains(path);
        const bool read = readPaths.contains(path) || !mutation;
        for (const auto& method : methods) {
            for (bool token : {true, false}) {
                SCOPED_TRACE(method + " " + path + (token ? " with token" : " without token"));
                // Host and content type are right in each request, which leaves the token as the
                // one thing that varies between the two passes.
                HeaderList headers = {{"Host", "127.0.0.1:8765"}, {"Content-Type", "application/json"}};
                if (token) headers.emplace_back("X-Macro-Token", std::string(testToken));
                api::Request req{method, path,
                                 [&](std::string_view name) -> std::optional<std::string> {
                                     // The comparison is exact, so a header is found only under
                                     // the spelling used above. The lambda holds headers by
                                     // reference and must not outlive this pass of the loop.
                                     for (const auto& [key, value] : headers)
                                         if (key == name) return value;
                                     return std::nullopt;
                                 },
                                 nullptr};
                api::Response res;
                api::dispatch(table, api, req, res);
                if ((method == "GET" && read) || (method == "POST" && mutation && token)) {
                    EXPECT_EQ(res.status, 299);
                    EXPECT_EQ(res.body, method + " " + path);
                } else if (mutation) {
                    // A guarded path gives 403 even for a wrong method with a good token: PUT
                    // /api/play is Forbidden, not a 405. On /api/events, which is in both sets,
                    // GET passes without a token but HEAD gets 403.
                    EXPECT_EQ(res.status, 403);
                    EXPECT_EQ(res.body, "Forbidden\n");
                } else {
                    EXPECT_EQ(res.status, 405);
                    EXPECT_EQ(res.body, "Method\n");
                }
                if (res.status != 299) {
                    EXPECT_EQ(res.headers.get("Content-Type"), "text/plain; charset=utf-8");
                }
            }
        }
    }
}

TEST_F(ApiRouteTest, PathsWithoutARouteAreLeftToThePages) {
    const auto table = stubbedTable();
    api::Api api{agent, "8765"};
    for (std::string path : {"/", "/app.js", "/api/", "/api/boot/", "/API/status", "/nothing"}) {
        SCOPED_TRACE(path);
        // A POST without headers is refused on any known path, with 403 if guarded and 405 if
        // read-only. Getting neither, nor 299, shows that no route matched, so "/api/boot/" and
        // "/API/status" are not taken for their near namesakes.
        api::Request req{"POST", path, [](std::string_view) { return std::nullopt; }, nullptr};
        api::Response res;
        api::dispatch(table, api, req, res);
        EXPECT_NE(res.status, 299);
        EXPECT_NE(res.status, 403);
        EXPECT_NE(res.status, 405);
    }
}

}  // namespace
}  // namespace orvane::apitest

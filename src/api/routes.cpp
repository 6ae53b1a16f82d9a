/*
 * Turns a request into an answer by looking its path and method up in a fixed table of API routes.
 * makeAPI builds the state the handlers share and wraps the dispatcher in the local-host check, so
 * that check sits in front of both the API and the pages. Each request then goes through dispatch,
 * which turns exceptions into a 500, to run, which picks a handler, a page or a refusal.
 */
#include <array>
#include <cstdio>
#include <exception>
#include <memory>

#include "agent/state.h"
#include "api/handlers.h"

namespace orvane::api {
namespace {

using enum Access;

// One line per path and method.
constexpr auto table = std::to_array<Route>({
    {"/api/boot", "GET", Read, handleBoot},
    {"/api/health", "GET", Read, handleHealth},
    {"/api/status", "GET", Read, handleStatus},
    {"/api/events", "GET", Read, handleEvents},
    {"/api/events", "POST", Mutation, handleReplaceEvents},
    {"/api/record", "POST", Mutation, handleRecord},
    {"/api/stop", "POST", Mutation, handleStop},
    {"/api/play", "POST", Mutation, handlePlay},
    {"/api/play-key", "POST", Mutation, handlePlayKey},
    {"/api/overlay", "POST", Mutation, handleOverlay},
    {"/api/profiles", "GET", Read, handleProfiles},
    {"/api/profiles/save", "POST", Mutation, handleProfileSave},
    {"/api/profiles/load", "POST", Mutation, handleProfileLoad},
    {"/api/profiles/delete", "POST", Mutation, handleProfileDelete},
    {"/api/profiles/read", "POST", Mutation, handleProfileRead},
    {"/api/profiles/rename", "POST", Mutation, handleProfileRename},
    {"/api/settings", "POST", Mutation, handleSettings},
    {"/api/quit", "POST", Mutation, handleQuit},
    {"/api/last-run", "GET", Read, handleLastRun},
    {"/api/missed-picture", "POST", Mutation, handleMissedPicture},
    {"/api/progress", "GET", Read, handleProgress},
    {"/api/preflight", "GET", Read, handlePreflight},
    {"/api/notices", "GET", Read, handleNotices},
    {"/api/windows", "POST", Mutation, handleWindows},
    {"/api/about", "GET", Read, handleAbout},
    {"/api/hotkeys", "GET", Read, handleHotkeys},
    {"/api/hotkeys", "POST", Mutation, handleHotkeysChange},
});

// The access rule written out at dispatch in handlers.h.
void run(std::span<const Route> routes, Api& api, const Request& req, Response& res) {
    const Route* found = nullptr;
    bool anyRoute = false, anyMutation = false;
    // The loop goes on after a match, because the refusals below depend on every method the path
    // has.
    for (const Route& route : routes) {
        if (route.path != req.path) continue;
        anyRoute = true;
        anyMutation = anyMutation || route.access == Mutation;
        if (route.method == req.method) found = &route;
    }
    // An unlisted path under /api/ also lands here and gets the page lookup's 404.
    if (!anyRoute) return servePage(req, res);
    // Read routes short-circuit past the guard; only a Mutation route has its method, headers,
    // token and port checked.
    if (found && (found->access == Read || secureapi::MutationGuard(req.method, req.header,
                                                                    api.agent.apiToken, api.port)))
        return found->handler(api, req, res);
    // A wrong method on a path with any Mutation route is refused like a failed guard: GET
    // /api/play gives 403, while POST /api/health gives 405.
    if (found || anyMutation) return errorReply(res, 403, "Forbidden");
    errorReply(res, 405, "Method");
}

}  // namespace

// The span stays valid for the whole run, since the table has static storage.
std::span<const Route> routeTable() { return table; }

void dispatch(std::span<const Route> routes, Api& api, const Request& req, Response& res) {
    try {
        run(routes, api, req, res);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "http: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        errorReply(res, 500, "Internal Server Error");
    } catch (...) {
        std::fprintf(stderr, "http: %s %s: unknown exception\n", req.method.c_str(),
                     req.path.c_str());
        errorReply(res, 500, "Internal Server Error");
    }
}

Handler makeAPI(agent::Agent& agent, std::string port) {
    // The port is copied here because the next statement moves it away.
    auto api = std::make_shared<Api>(Api{agent, port});
    return onlyLocalHost(std::move(port), [api](const Request& req, Response& res) {
        dispatch(routeTable(), *api, req, res);
    });
}

}  // namespace orvane::api

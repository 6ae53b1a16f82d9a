#include <cstdio>
#include <exception>
#include <map>
#include <memory>

#include "agent/state.h"
#include "api/handlers.h"

namespace orvane::api {
namespace {

using Route = void (*)(Api&, const Request&, Response&);

// Exact paths; the method is each handler's own business.
const std::map<std::string, Route, std::less<>>& routes() {
    static const std::map<std::string, Route, std::less<>> table{
        {"/api/boot", handleBoot},
        {"/api/health", handleHealth},
        {"/api/about", handleAbout},
        {"/api/status", handleStatus},
        {"/api/events", handleEvents},
        {"/api/record", handleRecord},
        {"/api/stop", handleStop},
        {"/api/play", handlePlay},
        {"/api/overlay", handleOverlay},
        {"/api/profiles", handleProfiles},
        {"/api/profiles/save", handleProfileSave},
        {"/api/profiles/load", handleProfileLoad},
        {"/api/profiles/delete", handleProfileDelete},
        {"/api/settings", handleSettings},
        {"/api/quit", handleQuit},
    };
    return table;
}

void dispatch(Api& api, const Request& req, Response& res) {
    const auto& table = routes();
    auto route = table.find(req.path);
    try {
        if (route == table.end())
            servePage(req, res);
        else
            route->second(api, req, res);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "http: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        errorReply(res, 500, "Internal Server Error");
    } catch (...) {
        std::fprintf(stderr, "http: %s %s: unknown exception\n", req.method.c_str(),
                     req.path.c_str());
        errorReply(res, 500, "Internal Server Error");
    }
}

}  // namespace

bool Api::allowed(const Request& req) const {
    return secureapi::MutationGuard(req.method, req.header, agent.apiToken, port);
}

bool Api::onlyGet(const Request& req, Response& res) const {
    if (req.method == "GET") return true;
    errorReply(res, 405, "Method");
    return false;
}

Handler makeAPI(agent::Agent& agent, std::string port) {
    auto api = std::make_shared<Api>(Api{agent, port});
    return onlyLocalHost(std::move(port), [api](const Request& req, Response& res) {
        dispatch(*api, req, res);
    });
}

}  // namespace orvane::api

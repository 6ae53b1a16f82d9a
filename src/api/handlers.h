#pragma once
// The endpoint handlers behind the route table (private to src/api).
#include <span>
#include <string>
#include <string_view>

#include "api/api.h"

namespace orvane::api {

struct Api {
    agent::Agent& agent;
    std::string port;
};

// Who may call a route; dispatch checks it before the handler runs.
enum class Access {
    Read,      // the exact method of the route, no token
    Mutation,  // MutationGuard with the agent's token (which demands POST)
};

using RouteHandler = void (*)(Api&, const Request&, Response&);

struct Route {
    std::string_view path;
    std::string_view method;
    Access access;
    RouteHandler handler;
};

// The API's routes, one line per path and method.
std::span<const Route> routeTable();

// Runs the route of the request's exact path and method. A path with no route
// of that method answers 403 "Forbidden" when one of its routes is a mutation
// (a mutation refuses a wrong method like any other failure of the guard),
// else 405 "Method"; a mutation whose guard fails answers 403 "Forbidden"
// before its body is read. Paths with no route at all are page files.
void dispatch(std::span<const Route> table, Api& api, const Request& req, Response& res);

inline jsonio::OJson okAnswer() { return jsonio::OJson{{"ok", true}}; }

void handleBoot(Api& api, const Request& req, Response& res);
void handleHealth(Api& api, const Request& req, Response& res);
void handleAbout(Api& api, const Request& req, Response& res);
void handleStatus(Api& api, const Request& req, Response& res);
void handleEvents(Api& api, const Request& req, Response& res);
void handleReplaceEvents(Api& api, const Request& req, Response& res);
void handleRecord(Api& api, const Request& req, Response& res);
void handleStop(Api& api, const Request& req, Response& res);
void handlePlay(Api& api, const Request& req, Response& res);
void handlePlayKey(Api& api, const Request& req, Response& res);
void handleOverlay(Api& api, const Request& req, Response& res);
void handleSettings(Api& api, const Request& req, Response& res);
void handleQuit(Api& api, const Request& req, Response& res);
void handleLastRun(Api& api, const Request& req, Response& res);
// POST (for the token: it shows a part of the screen) /api/missed-picture.
void handleMissedPicture(Api& api, const Request& req, Response& res);
void handleProgress(Api& api, const Request& req, Response& res);
void handlePreflight(Api& api, const Request& req, Response& res);
void handleNotices(Api& api, const Request& req, Response& res);
void handleWindows(Api& api, const Request& req, Response& res);
void handleHotkeys(Api& api, const Request& req, Response& res);
void handleHotkeysChange(Api& api, const Request& req, Response& res);

void handleProfiles(Api& api, const Request& req, Response& res);
void handleProfileSave(Api& api, const Request& req, Response& res);
void handleProfileLoad(Api& api, const Request& req, Response& res);
void handleProfileDelete(Api& api, const Request& req, Response& res);
void handleProfileRead(Api& api, const Request& req, Response& res);
void handleProfileRename(Api& api, const Request& req, Response& res);

// The embedded page files; every other path answers 404.
void servePage(const Request& req, Response& res);

}  // namespace orvane::api

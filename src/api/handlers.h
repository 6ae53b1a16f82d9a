#pragma once
// The endpoint handlers behind the route table (private to src/api).
#include <string>

#include "api/api.h"

namespace orvane::api {

struct Api {
    agent::Agent& agent;
    std::string port;

    // MutationGuard with the agent's token; every state-changing endpoint asks
    // it first and answers 403 before the body is read.
    bool allowed(const Request& req) const;
    // Answers 405 "Method" unless the method is exactly GET.
    bool onlyGet(const Request& req, Response& res) const;
};

inline jsonio::OJson okAnswer() { return jsonio::OJson{{"ok", true}}; }

void handleBoot(Api& api, const Request& req, Response& res);
void handleHealth(Api& api, const Request& req, Response& res);
void handleAbout(Api& api, const Request& req, Response& res);
void handleStatus(Api& api, const Request& req, Response& res);
void handleEvents(Api& api, const Request& req, Response& res);
void handleRecord(Api& api, const Request& req, Response& res);
void handleStop(Api& api, const Request& req, Response& res);
void handlePlay(Api& api, const Request& req, Response& res);
void handleOverlay(Api& api, const Request& req, Response& res);
void handleSettings(Api& api, const Request& req, Response& res);
void handleQuit(Api& api, const Request& req, Response& res);

void handleProfiles(Api& api, const Request& req, Response& res);
void handleProfileSave(Api& api, const Request& req, Response& res);
void handleProfileLoad(Api& api, const Request& req, Response& res);
void handleProfileDelete(Api& api, const Request& req, Response& res);

// The embedded page files; every other path answers 404.
void servePage(const Request& req, Response& res);

}  // namespace orvane::api

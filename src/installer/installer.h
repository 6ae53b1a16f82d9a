#pragma once
// The installer and launcher role of the executable.
#include <string>

#include "core/result.h"

namespace orvane::installer {

inline constexpr const char* pageAddress = "http://127.0.0.1:8765";

// Installs this executable for the current user, starts it as the agent and
// opens the page. Returns the one message the user sees on failure.
Status install();

// Asks an agent that holds the port to quit and waits until it has left.
Status stopPreviousVersion();

// Opens the agent's page in the default browser; failures are not reported.
void openPage();

// An error message box (MB_ICONERROR) without owner.
void messageBox(const std::string& caption, const std::string& text);

}  // namespace orvane::installer

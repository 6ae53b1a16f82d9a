#pragma once
// X errors as values. Xlib reports errors asynchronously to one process-wide
// handler whose default ends the process; ours never does: inside an
// ErrorTrap the first error of the trapped connection is kept for the caller,
// anywhere else it is dropped.
#include "platform/x11/xlib.h"

#include <optional>
#include <string>

namespace orvane::x11 {

// Installs the handler once; safe to call from any thread.
void installErrorHandler();

class ErrorTrap {
public:
    // Syncs first, so that errors of earlier requests are not counted here.
    explicit ErrorTrap(Display* d);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Syncs, then returns the first error of the requests made since.
    std::optional<XErrorEvent> check();

    // The trap of this thread for `d`, if any (for the handler).
    static ErrorTrap* active(Display* d);
    void note(const XErrorEvent& e);

private:
    Display* d_;
    ErrorTrap* outer_;
    std::optional<XErrorEvent> first_;
};

// Xlib's text of an error code, e.g. "BadAccess (attempt to access private
// resource denied)".
std::string errorText(Display* d, int code);

}  // namespace orvane::x11

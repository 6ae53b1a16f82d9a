/*
 * Hands an X error to the innermost trap on the same thread and display. Traps form a per-thread
 * list through outer_, which the handler searches from the inside out. They must end in reverse
 * order of creation, since each destructor puts its predecessor back.
 */
#include "platform/x11/xerror.h"

#include <mutex>

namespace orvane::x11 {

namespace {

thread_local ErrorTrap* innermost = nullptr;

// Runs inside Xlib on the thread that read the error; must not throw or exit.
int onXError(Display* d, XErrorEvent* e) {
    if (ErrorTrap* trap = ErrorTrap::active(d)) trap->note(*e);
    return 0;
}

}  // namespace

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(onXError); });
}

ErrorTrap::ErrorTrap(Display* d) : d_(d), outer_(innermost) {
    XSync(d_, False);
    innermost = this;
}

// Syncs before unlinking, so that errors of late requests land here and not in an outer trap.
ErrorTrap::~ErrorTrap() {
    XSync(d_, False);
    innermost = outer_;
}

std::optional<XErrorEvent> ErrorTrap::check() {
    XSync(d_, False);
    return first_;
}

ErrorTrap* ErrorTrap::active(Display* d) {
    for (ErrorTrap* t = innermost; t; t = t->outer_)
        if (t->d_ == d) return t;
    return nullptr;
}

void ErrorTrap::note(const XErrorEvent& e) {
    if (!first_) first_ = e;
}

std::string errorText(Display* d, int code) {
    char buf[256] = {};
    XGetErrorText(d, code, buf, sizeof buf);
    return buf;
}

}  // namespace orvane::x11

#include "platform/x11/hooks.h"

namespace orvane::x11 {

Hooks::~Hooks() {
    capture_.setMouse(false);
    capture_.setKeyboard(false);
}

}  // namespace orvane::x11

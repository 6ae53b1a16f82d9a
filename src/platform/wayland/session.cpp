/*
 * Gathers the user's messages for what a Wayland session refuses, copying each constant into a
 * string the returned limits own.
 */
#include "platform/wayland/session.h"

#include <string>

#include "platform/wayland/no_display.h"
#include "platform/wayland/screen.h"

namespace orvane::wayland {

platform::SessionLimits waylandLimits() {
    return {.recording = std::string(noRecordingText),
            .colours = std::string(noColoursMessage),
            .pictures = std::string(noPicturesText),
            .windows = std::string(noWindowTargetsText)};
}

}  // namespace orvane::wayland

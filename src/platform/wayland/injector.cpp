/*
 * Passes each run's start, end and thread priority on to the shared input object and the POSIX
 * helpers.
 */
#include "platform/wayland/injector.h"

#include "platform/posix/thread_priority.h"

namespace orvane::wayland {

Status WaylandInjector::beginRun(platform::StopSignal& stop) {
    // The lambda holds stop by reference, so it must outlive the run.
    return input_.beginRun([&stop] { return stop.raised(); });
}

void WaylandInjector::endRun() { input_.endRun(); }

std::unique_ptr<platform::StopSignal> WaylandInjector::makeStopSignal() {
    return platform::makePortableStopSignal();
}

void WaylandInjector::raisePlaybackPriority() { posix::raiseThreadPriority(); }

}  // namespace orvane::wayland

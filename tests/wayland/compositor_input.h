#pragma once
// Input for the tests' own hands, straight from the compositor's private
// remote-desktop API (no portal, no dialog): how a test answers the portal's
// permission dialog. mutter: org.gnome.Mutter.RemoteDesktop; KWin:
// org.kde.KWin.EIS.RemoteDesktop.
#include <memory>
#include <string>

#include "core/result.h"
#include "platform/wayland/ei_injector.h"

namespace orvane::wayland::test {

class CompositorInput {
public:
    // `desktop`: "gnome" or "kde".
    static Result<std::unique_ptr<CompositorInput>> open(const std::string& desktop);
    ~CompositorInput();
    EiInjector& input() { return *ei_; }

    struct Bus;

private:
    CompositorInput() = default;
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<EiInjector> ei_;
};

}  // namespace orvane::wayland::test

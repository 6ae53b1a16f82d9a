// Opening the X connection and its extensions, and the roles on it.
#include "platform/x11/x11_desktop.h"

#include "platform/x11/xlib.h"
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/x11/xerror.h"

namespace orvane::x11 {

namespace {

Status checkXInput(Display* d, int& opcode) {
    int event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error))
        return Error("the X server has no XInput extension");
    int major = 2, minor = 2;
    // The call overwrites major and minor with the version the server agrees to, so the comparison
    // tests its answer: 2.1 is refused, 2.2 passes.
    if (XIQueryVersion(d, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
        return Error("the X server lacks XInput 2.2");
    return std::nullopt;
}

// The other extensions must be asked for their version before first use.
Status checkDrawing(Display* d, int& randrEventBase) {
    int event = 0, error = 0, major = 5, minor = 0;
    if (!XFixesQueryExtension(d, &event, &error) || !XFixesQueryVersion(d, &major, &minor) ||
        major < 2)
        return Error("the X server lacks XFIXES 2");
    major = 0, minor = 11;
    if (!XRenderQueryExtension(d, &event, &error) || !XRenderQueryVersion(d, &major, &minor) ||
        (major == 0 && minor < 10))
        return Error("the X server lacks RENDER 0.10");
    major = 1, minor = 5;
    // The server chooses where RANDR's event numbers start; dispatch() needs that base to
    // recognise them.
    if (!XRRQueryExtension(d, &randrEventBase, &error) || !XRRQueryVersion(d, &major, &minor))
        return Error("the X server has no RANDR extension");
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<X11Desktop>> X11Desktop::open(const std::string& displayName) {
    XInitThreads();
    installErrorHandler();
    const char* env = std::getenv("DISPLAY");
    const std::string name = displayName.empty() ? std::string(env ? env : "") : displayName;
    if (name.empty()) return Error("DISPLAY is not set: no X server to use");
    UniqueDisplay d(XOpenDisplay(name.c_str()));
    if (!d) return Error("cannot open display " + name);
    Extensions ext;
    if (auto err = checkXInput(d.get(), ext.xiOpcode)) return *err;
    if (auto err = checkDrawing(d.get(), ext.randrEventBase)) return *err;
    auto own = std::make_unique<OwnInput>();
    auto input = Injector::open(name, *own);
    if (!input) return input.error();
    auto pixels = PixelReader::open(name);
    if (!pixels) return pixels.error();
    posix::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return Error(std::string("eventfd: ") + std::strerror(errno));
    return std::unique_ptr<X11Desktop>(
        new X11Desktop(std::move(d), std::move(own), std::move(input.value()), std::move(pixels.value()), ext,
                       std::move(wake), name));
}

X11Desktop::X11Desktop(UniqueDisplay d, std::unique_ptr<OwnInput> own, std::unique_ptr<Injector> inj,
                       std::unique_ptr<PixelReader> pixels, Extensions ext, posix::UniqueFd wake,
                       const std::string& name)
    : d_(std::move(d)), keys_(d_.get()), own_(std::move(own)), ownInjector_(std::move(inj)), screen(std::move(pixels), name),
      injector(*ownInjector_),
      loop(d_.get(), ext.randrEventBase, std::move(wake), {keys_, hooks, hotkeys, windows, screen}),
      windows(d_.get(), keys_), hotkeys(d_.get(), keys_), hooks(d_.get(), ext.xiOpcode, keys_, *own_) {
    Display* dpy = d_.get();
    // Held keys then repeat as presses without releases, so F8 held down is
    // told apart from F8 pressed again.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy, True, &supported);
    XRRSelectInput(dpy, DefaultRootWindow(dpy),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // Monitors that clients define (RANDR 1.5) change with no RandR event,
    // only with a ConfigureNotify of the root window.
    XSelectInput(dpy, DefaultRootWindow(dpy), StructureNotifyMask);
    screen.update(dpy);
    XFlush(dpy);
}

}  // namespace orvane::x11

/*
 * Drives a virtual pointer and keyboard over a private Wayland connection, and reads the layout of
 * the compositor's outputs. connectGlobals() connects and lets listeners fill a Globals during two
 * round trips. outputLayout() drops that connection after one reading, while WlrInjector::open()
 * adds the two devices, sends the keymap and keeps it. An input call with something to send queues
 * its requests under the mutex and ends in roundtrip(), which also dispatches events that update
 * the outputs. The sets of held keys and buttons let releaseHeld() undo what is still pressed
 * before the connection closes.
 */
#include "platform/wayland/wlr_injector.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/unique_fd.h"
#include "platform/wayland/wl_client.h"

namespace orvane::wayland {

namespace {

// Resolved by the compositor's own XKB data: the virtual keyboard then types
// as a PC keyboard with the US layout (Korean keyboards share its places).
constexpr const char* keymapText =
    "xkb_keymap {\n"
    "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
    "  xkb_types { include \"complete\" };\n"
    "  xkb_compat { include \"complete\" };\n"
    "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
    "};\n";

}  // namespace

struct WlrInjector::Globals {
    struct Output {
        wl_output* proxy = nullptr;
        zxdg_output_v1* logical = nullptr;
        OutputInfo info;
    };
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    // Held by pointer because the listeners keep each Output's address: growing the vector must
    // not move the objects.
    std::vector<std::unique_ptr<Output>> outputs;

    // Also runs on a half-built Globals when setup fails, hence the null tests. The display goes
    // last, since destroying a proxy can queue a request on it.
    ~Globals() {
        if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
        if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
        if (keyboardManager) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager);
        if (pointerManager) zwlr_virtual_pointer_manager_v1_destroy(pointerManager);
        for (auto& o : outputs) {
            if (o->logical) zxdg_output_v1_destroy(o->logical);
            wl_output_destroy(o->proxy);
        }
        if (outputManager) zxdg_output_manager_v1_destroy(outputManager);
        if (seat) wl_seat_destroy(seat);
        if (registry) wl_registry_destroy(registry);
        if (display) {
            wl_display_roundtrip(display);  // the destroys reach the compositor
            wl_display_disconnect(display);
        }
    }
};

namespace {

using Globals = WlrInjector::Globals;
using Output = Globals::Output;

void outputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                    const char*, const char*, int32_t transform) {
    auto* o = static_cast<Output*>(data);
    o->info.x = x, o->info.y = y, o->info.transform = transform;
}
void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // An output may announce several modes; only the one flagged as current gives its size.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    auto* o = static_cast<Output*>(data);
    o->info.modeWidth = width, o->info.modeHeight = height;
}
void outputDone(void*, wl_output*) {}
void outputScale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->info.scale = factor; }
// The two nulls stand for the name and description events, which exist from wl_output version 4.
// onGlobal() binds version 2 at most, so they are not called.
const wl_output_listener outputListener = {outputGeometry, outputMode, outputDone, outputScale,
                                           nullptr, nullptr};

void logicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->info.logicalX = x, o->info.logicalY = y;
}
void logicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->info.logicalWidth = width, o->info.logicalHeight = height;
}
void logicalDone(void*, zxdg_output_v1*) {}
void logicalName(void*, zxdg_output_v1*, const char*) {}
void logicalDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener logicalListener = {logicalPosition, logicalSize, logicalDone, logicalName,
                                                 logicalDescription};

// Asks for the output's logical place and size, once the compositor's
// xdg-output manager is known (it may be listed before or after the output).
void askLogical(Globals& g, Output& o) {
    // onGlobal() and connectGlobals() both come here for the same output, so one already asked is
    // skipped and its proxy is not replaced.
    if (!g.outputManager || o.logical) return;
    o.logical = zxdg_output_manager_v1_get_xdg_output(g.outputManager, o.proxy);
    zxdg_output_v1_add_listener(o.logical, &logicalListener, &o);
}

// Binds the lower of the two versions: offered 4 and wanted 2 gives 2, offered 1 gives 1. Binding
// above the offer is a protocol error that ends the connection.
template <class T>
T* bind(wl_registry* r, uint32_t name, const wl_interface& iface, uint32_t offered, uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(r, name, &iface, offered < wanted ? offered : wanted));
}

// Runs for each announced global, during later round trips too. Every output is kept, but only the
// first seat and the first of each manager, so a second seat is ignored.
void onGlobal(void* data, wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
    auto* g = static_cast<Globals*>(data);
    const std::string_view i(iface);
    if (i == wl_seat_interface.name && !g->seat) {
        g->seat = bind<wl_seat>(r, name, wl_seat_interface, version, 1);
    } else if (i == wl_output_interface.name) {
        auto o = std::make_unique<Output>();
        o->proxy = bind<wl_output>(r, name, wl_output_interface, version, 2);
        wl_output_add_listener(o->proxy, &outputListener, o.get());
        askLogical(*g, *o);
        g->outputs.push_back(std::move(o));
    } else if (i == zwlr_virtual_pointer_manager_v1_interface.name && !g->pointerManager) {
        g->pointerManager = bind<zwlr_virtual_pointer_manager_v1>(
            r, name, zwlr_virtual_pointer_manager_v1_interface, version, 2);
    } else if (i == zwp_virtual_keyboard_manager_v1_interface.name && !g->keyboardManager) {
        g->keyboardManager = bind<zwp_virtual_keyboard_manager_v1>(
            r, name, zwp_virtual_keyboard_manager_v1_interface, version, 1);
    } else if (i == zxdg_output_manager_v1_interface.name && !g->outputManager) {
        g->outputManager = bind<zxdg_output_manager_v1>(r, name, zxdg_output_manager_v1_interface, version, 2);
    }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// A connection with the globals listed and the outputs' modes known.
Result<std::unique_ptr<Globals>> connectGlobals(const std::string& display) {
    if (auto err = loadWaylandClient()) return *err;
    auto g = std::make_unique<Globals>();
    g->display = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (!g->display) return Error("no Wayland compositor to connect to");
    g->registry = wl_display_get_registry(g->display);
    // The listener keeps this raw address. Handing the unique_ptr on to the caller and the
    // injector leaves the Globals itself in place, so the address stays valid.
    wl_registry_add_listener(g->registry, &registryListener, g.get());
    // The first round trip lists the globals, the second their outputs'
    // modes and logical places.
    if (wl_display_roundtrip(g->display) < 0) return Error("the Wayland compositor closed the connection");
    // Catches outputs listed before their manager. These requests must be queued ahead of the
    // second round trip to be answered within it.
    for (auto& o : g->outputs) askLogical(*g, *o);
    if (wl_display_roundtrip(g->display) < 0) return Error("the Wayland compositor closed the connection");
    return g;
}

LayoutRect layoutOfOutputs(const Globals& g) {
    std::vector<OutputInfo> infos;
    for (const auto& o : g.outputs) infos.push_back(o->info);
    return layoutOf(infos);
}

}  // namespace

Result<LayoutRect> outputLayout(const std::string& display) {
    auto g = connectGlobals(display);
    if (!g) return g.error();
    return layoutOfOutputs(**g);
}

Result<std::unique_ptr<WlrInjector>> WlrInjector::open(const std::string& display) {
    auto connected = connectGlobals(display);
    if (!connected) return connected.error();
    std::unique_ptr<Globals> g = std::move(*connected);
    // Returning early from here on destroys the Globals, which closes the connection.
    if (!g->pointerManager) return Error("the compositor offers no zwlr_virtual_pointer_manager_v1");
    if (!g->keyboardManager) return Error("the compositor offers no zwp_virtual_keyboard_manager_v1");
    if (!g->seat) return Error("the compositor offers no seat");
    g->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g->pointerManager, g->seat);
    g->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g->keyboardManager, g->seat);
    std::unique_ptr<WlrInjector> injector(new WlrInjector(std::move(g)));
    // The keymap must precede the first key, because the protocol makes a key without one an
    // error. The round trip then shows whether the compositor accepted the setup.
    if (auto err = injector->sendKeymap()) return *err;
    if (auto err = injector->roundtrip()) return *err;
    return injector;
}

WlrInjector::WlrInjector(std::unique_ptr<Globals> g) : g_(std::move(g)) {}

// The releases are only queued here; g_ is destroyed afterwards, and the round trip in its
// destructor delivers them.
WlrInjector::~WlrInjector() {
    std::lock_guard lock(m_);
    releaseHeld();
}

// The caller holds m_ and makes the round trip that follows. Clearing both sets makes a second
// call send nothing.
void WlrInjector::releaseHeld() {
    for (uint32_t key : keysDown_) zwp_virtual_keyboard_v1_key(g_->keyboard, now(), key, 0);
    for (uint32_t button : buttonsDown_) {
        zwlr_virtual_pointer_v1_button(g_->pointer, now(), button, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(g_->pointer);
    }
    keysDown_.clear();
    buttonsDown_.clear();
}

bool WlrInjector::releaseAll() {
    std::lock_guard lock(m_);
    releaseHeld();
    // An empty Status means success, so the negation yields true while the connection lives.
    return !roundtrip();
}

// Event timestamps in milliseconds: 12 s and 345678901 ns give 12345. The cast keeps the low 32
// bits, so the value wraps after about 49.7 days.
uint32_t WlrInjector::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// The keymap goes over a sealed memory file, as a compositor sends its own.
Status WlrInjector::sendKeymap() {
    posix::UniqueFd fd(memfd_create("orvane-keymap", MFD_CLOEXEC));
    if (!fd) return Error(std::string("memfd_create: ") + std::strerror(errno));
    const size_t size = std::strlen(keymapText) + 1;  // with its terminating NUL
    // A short write counts as failure too, since the compositor is told the full size.
    if (::write(fd.get(), keymapText, size) != static_cast<ssize_t>(size))
        return Error(std::string("keymap: ") + std::strerror(errno));
    // libwayland duplicates the descriptor when it queues the request, so fd may close on return,
    // before anything is sent.
    zwp_virtual_keyboard_v1_keymap(g_->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd.get(),
                                   static_cast<uint32_t>(size));
    return std::nullopt;
}

// Blocks until the compositor has handled everything queued so far. Listeners run inside this
// call, which is why callers hold m_ once the injector is shared.
Status WlrInjector::roundtrip() {
    if (wl_display_roundtrip(g_->display) >= 0) return std::nullopt;
    return Error("the Wayland compositor closed the connection (" +
                 std::string(std::strerror(wl_display_get_error(g_->display))) + ")");
}

// Asks the compositor nothing: the box comes from what the listeners last stored.
LayoutRect WlrInjector::layout() {
    std::lock_guard lock(m_);
    return layoutOfOutputs(*g_);
}

Status WlrInjector::moveTo(int32_t x, int32_t y) {
    // Read before locking, because layout() takes m_ itself and a std::mutex cannot be locked
    // twice by one thread.
    const LayoutRect box = layout();
    std::lock_guard lock(m_);
    if (box.width <= 0 || box.height <= 0) return Error("the compositor reports no output");
    // Points off the layout end at its edge, as a real pointer does.
    auto clamp = [](int64_t v, int32_t extent) {
        // With left -1920 and width 3840, x = -1920 gives 0 and x = 1920 gives 3840, which becomes
        // 3839. The 64-bit difference cannot overflow for extreme coordinates.
        return static_cast<uint32_t>(v < 0 ? 0 : v >= extent ? extent - 1 : v);
    };
    zwlr_virtual_pointer_v1_motion_absolute(g_->pointer, now(), clamp(int64_t{x} - box.left, box.width),
                                            clamp(int64_t{y} - box.top, box.height),
                                            static_cast<uint32_t>(box.width),
                                            static_cast<uint32_t>(box.height));
    // The frame marks the end of one group of pointer events, so the compositor can apply them
    // together.
    zwlr_virtual_pointer_v1_frame(g_->pointer);
    return roundtrip();
}

Status WlrInjector::key(uint16_t vk, bool up) {
    std::lock_guard lock(m_);
    const auto key = evdevKeyForVk(vk);
    if (!key) return Error("no key for virtual-key code " + hexCode(vk));
    if (up && !keysDown_.erase(*key)) return std::nullopt;  // nothing of ours to release
    // Recorded before sending, so the key counts as held even if the round trip fails. Repeating a
    // press sends it again but leaves one entry, which a single release clears.
    if (!up) keysDown_.insert(*key);
    zwp_virtual_keyboard_v1_key(g_->keyboard, now(), *key, up ? 0 : 1);
    return roundtrip();
}

Status WlrInjector::mouse(uint32_t flags, uint32_t data) {
    std::lock_guard lock(m_);
    const auto action = buttonForFlags(flags);
    if (!action) return Error("unsupported mouse input flags " + hexCode(flags));
    if (action->wheel) {
        // The unsigned data carries a signed wheel amount: 0xFFFFFF88 is read as -120. When no
        // notch comes of it, nothing is sent, not even a frame.
        const int32_t notches = wheel_.take(static_cast<int32_t>(data));
        if (notches == 0) return std::nullopt;
        zwlr_virtual_pointer_v1_axis_source(g_->pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        // 15 units a notch, as libinput reports a wheel's click.
        zwlr_virtual_pointer_v1_axis_discrete(g_->pointer, now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                              wl_fixed_from_int(15 * notches), notches);
    } else {
        // The set follows the button's state so that releaseHeld() can let go of one left pressed
        // when a run ends.
        if (action->press) buttonsDown_.insert(action->button);
        else buttonsDown_.erase(action->button);
        zwlr_virtual_pointer_v1_button(g_->pointer, now(), action->button,
                                       action->press ? WL_POINTER_BUTTON_STATE_PRESSED
                                                     : WL_POINTER_BUTTON_STATE_RELEASED);
    }
    zwlr_virtual_pointer_v1_frame(g_->pointer);
    return roundtrip();
}

// Worked out from keysDown_ without asking the compositor, so it reflects presses made through
// key() alone.
uint32_t WlrInjector::heldModifiers() {
    std::lock_guard lock(m_);
    return modifiersOf(keysDown_);
}

}  // namespace orvane::wayland

#include "platform/wayland/ei_injector.h"

#include <poll.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/wayland/ei_client.h"

namespace orvane::wayland {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto settleTime = std::chrono::milliseconds(150);

}  // namespace

Result<std::unique_ptr<EiInjector>> EiInjector::open(posix::UniqueFd eis, std::chrono::milliseconds within) {
    if (auto err = loadEi()) return *err;
    ei* context = libei().new_sender(nullptr);
    if (!context) return Error("libei: no context");
    std::unique_ptr<EiInjector> injector(new EiInjector(context));
    libei().configure_name(context, "Orvane");
    // libei owns the descriptor from here on, also when setting up fails.
    if (int rc = libei().setup_backend_fd(context, eis.release()); rc != 0)
        return Error(std::string("libei: ") + std::strerror(-rc));
    const auto end = Clock::now() + within;
    for (;;) {
        std::lock_guard lock(injector->m_);
        injector->pump();
        auto lacking = injector->missing();
        if (!lacking) return lacking.error();
        if (lacking->empty()) {
            // A round trip: once its answer comes, the compositor has taken
            // every request before it. Read again at once: the dispatch may
            // have read the answer already. An older libei has none: the
            // settling below then has to do.
            if (!libei().roundTrip()) break;
            if (!injector->pong_) {
                injector->pong_ = libei().new_ping(context);
                libei().ping(injector->pong_);
                continue;
            }
            if (injector->ponged_) break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return Error(lacking->empty() ? "the compositor did not answer" : "the compositor gave no " + *lacking);
        pollfd p{libei().get_fd(context), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
    // Load-bearing: mutter makes its own devices for ours on its input thread
    // after it has answered, and drops what comes before; libei tells nothing
    // of it (measured: between 0 and 100 ms after the round trip above).
    std::this_thread::sleep_for(settleTime);
    return injector;
}

EiInjector::EiInjector(ei* context) : ctx_(context) {}

EiInjector::~EiInjector() {
    std::lock_guard lock(m_);
    pump();
    if (!disconnected_) {
        if (Device* k = pick(EI_DEVICE_CAP_KEYBOARD); k && k->emulating)
            for (uint32_t key : keysDown_) {
                libei().device_keyboard_key(k->device, key, false);
                frame(*k);
            }
        if (Device* b = pick(EI_DEVICE_CAP_BUTTON); b && b->emulating)
            for (uint32_t button : buttonsDown_) {
                libei().device_button_button(b->device, button, false);
                frame(*b);
            }
        for (Device& d : devices_)
            if (d.emulating) libei().device_stop_emulating(d.device);
        libei().dispatch(ctx_);
    }
    for (Device& d : devices_) libei().device_unref(d.device);
    if (pong_) libei().ping_unref(pong_);
    libei().unref(ctx_);
}

// Reads what the compositor sent, without waiting.
void EiInjector::pump() {
    libei().dispatch(ctx_);
    while (ei_event* e = libei().get_event(ctx_)) {
        onEvent(e);
        libei().event_unref(e);
    }
}

void EiInjector::onEvent(ei_event* e) {
    const auto& c = libei();
    ei_device* d = c.event_get_device(e);
    auto find = [&]() -> Device* {
        for (Device& dev : devices_)
            if (dev.device == d) return &dev;
        return nullptr;
    };
    switch (c.event_get_type(e)) {
    case EI_EVENT_SEAT_ADDED:
        c.seat_bind_capabilities(c.event_get_seat(e), EI_DEVICE_CAP_POINTER_ABSOLUTE, EI_DEVICE_CAP_BUTTON,
                                 EI_DEVICE_CAP_SCROLL, EI_DEVICE_CAP_KEYBOARD, nullptr);
        break;
    case EI_EVENT_DEVICE_ADDED: devices_.push_back({c.device_ref(d), false}); break;
    case EI_EVENT_DEVICE_RESUMED:
        if (Device* dev = find()) {
            c.device_start_emulating(d, ++sequence_);
            dev->emulating = true;
        }
        break;
    case EI_EVENT_DEVICE_PAUSED:
        if (Device* dev = find()) dev->emulating = false;
        break;
    case EI_EVENT_DEVICE_REMOVED:
        if (Device* dev = find()) {
            c.device_unref(dev->device);
            devices_.erase(devices_.begin() + (dev - devices_.data()));
        }
        break;
    case EI_EVENT_DISCONNECT: disconnected_ = true; break;
    case EI_EVENT_PONG:
        if (pong_ && c.event_pong_get_ping(e) == pong_) ponged_ = true;
        break;
    default: break;
    }
}

// The device for a capability: the absolute pointer where it has it, so that
// motion, buttons and the wheel go out through one device in order.
EiInjector::Device* EiInjector::pick(int capability) {
    const auto& c = libei();
    Device* found = nullptr;
    for (Device& d : devices_) {
        if (!c.device_has_capability(d.device, static_cast<ei_device_capability>(capability))) continue;
        if (c.device_has_capability(d.device, EI_DEVICE_CAP_POINTER_ABSOLUTE)) return &d;
        if (!found) found = &d;
    }
    return found;
}

// What is still to come before the injector can play; an error once the
// compositor has ended the connection.
Result<std::string> EiInjector::missing() {
    if (disconnected_) return Error("the compositor ended the input connection");
    const std::pair<int, const char*> needed[] = {{EI_DEVICE_CAP_POINTER_ABSOLUTE, "absolute pointer"},
                                                  {EI_DEVICE_CAP_BUTTON, "mouse buttons"},
                                                  {EI_DEVICE_CAP_SCROLL, "wheel"},
                                                  {EI_DEVICE_CAP_KEYBOARD, "keyboard"}};
    for (auto [capability, name] : needed) {
        Device* d = pick(capability);
        if (!d || !d->emulating) return std::string(name);
    }
    return std::string();
}

Status EiInjector::ready(Device* d, const char* what) {
    if (disconnected_) return Error("the compositor ended the input connection");
    if (!d) return Error(std::string("the compositor took the ") + what + " away");
    if (!d->emulating) return Error(std::string("the compositor paused the ") + what);
    return std::nullopt;
}

void EiInjector::frame(Device& d) {
    libei().device_frame(d.device, libei().now(ctx_));
    libei().dispatch(ctx_);
}

LayoutRect EiInjector::layout() {
    std::lock_guard lock(m_);
    pump();
    std::vector<OutputInfo> regions;
    if (Device* d = pick(EI_DEVICE_CAP_POINTER_ABSOLUTE)) {
        const auto& c = libei();
        for (size_t i = 0; ei_region* r = c.device_get_region(d->device, i); ++i)
            regions.push_back({static_cast<int32_t>(c.region_get_x(r)), static_cast<int32_t>(c.region_get_y(r)),
                               static_cast<int32_t>(c.region_get_width(r)),
                               static_cast<int32_t>(c.region_get_height(r)), 1, 0});
    }
    return layoutOf(regions);
}

Status EiInjector::moveTo(int32_t x, int32_t y) {
    const LayoutRect box = layout();
    std::lock_guard lock(m_);
    Device* d = pick(EI_DEVICE_CAP_POINTER_ABSOLUTE);
    if (auto err = ready(d, "absolute pointer")) return err;
    if (box.width <= 0 || box.height <= 0) return Error("the compositor reports no monitor");
    // A point off every monitor ends at the edge of the box around them, as
    // a real pointer does (points between monitors the compositor places).
    auto clamp = [](int64_t v, int32_t lo, int32_t extent) {
        return static_cast<double>(v < lo ? lo : v >= int64_t{lo} + extent ? int64_t{lo} + extent - 1 : v);
    };
    libei().device_pointer_motion_absolute(d->device, clamp(x, box.left, box.width), clamp(y, box.top, box.height));
    frame(*d);
    return std::nullopt;
}

Status EiInjector::key(uint16_t vk, bool up) {
    std::lock_guard lock(m_);
    pump();
    const auto key = evdevKeyForVk(vk);
    if (!key) return Error("no key for virtual-key code " + hexCode(vk));
    Device* d = pick(EI_DEVICE_CAP_KEYBOARD);
    if (auto err = ready(d, "keyboard")) return err;
    if (up && !keysDown_.erase(*key)) return std::nullopt;  // nothing of ours to release
    if (!up) keysDown_.insert(*key);
    libei().device_keyboard_key(d->device, *key, !up);
    frame(*d);
    return std::nullopt;
}

Status EiInjector::mouse(uint32_t flags, uint32_t data) {
    std::lock_guard lock(m_);
    pump();
    const auto action = buttonForFlags(flags);
    if (!action) return Error("unsupported mouse input flags " + hexCode(flags));
    if (action->wheel) {
        const int32_t notches = wheel_.take(static_cast<int32_t>(data));
        if (notches == 0) return std::nullopt;
        Device* d = pick(EI_DEVICE_CAP_SCROLL);
        if (auto err = ready(d, "wheel")) return err;
        libei().device_scroll_discrete(d->device, 0, notches * 120);  // libei counts 120 a notch
        frame(*d);
        return std::nullopt;
    }
    Device* d = pick(EI_DEVICE_CAP_BUTTON);
    if (auto err = ready(d, "mouse buttons")) return err;
    if (action->press) buttonsDown_.insert(action->button);
    else buttonsDown_.erase(action->button);
    libei().device_button_button(d->device, action->button, action->press);
    frame(*d);
    return std::nullopt;
}

uint32_t EiInjector::heldModifiers() {
    std::lock_guard lock(m_);
    return modifiersOf(keysDown_);
}

}  // namespace orvane::wayland

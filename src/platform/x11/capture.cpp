/*
 * Turns XInput2 raw events into mouse and keyboard records for the sink. The two switches decide
 * which events the server sends, onEvent hands each to its handler, and a key brought by a grab
 * joins the same path in deliverKey. Pointer motion is held as one pending move and sent ahead of
 * the next deliverable key, button or wheel step, or at endBatch, so records keep their order. The
 * device tables tell XTEST sources and scroll axes apart, and are reloaded after each successful
 * selection that leaves a kind on and when devices change.
 */
#include "platform/x11/capture.h"

#include <optional>

#include "platform/x11/xerror.h"

namespace orvane::x11 {

namespace {


// The mask is mask_len bytes long: with 2 bytes, axes 0 to 15 can be tested and 16 would read past
// it. The unset axis number -1 yields false.
bool axisSet(const XIValuatorState& v, int axis) {
    return axis >= 0 && axis < v.mask_len * 8 && XIMaskIsSet(v.mask, axis);
}

// Raw events pack the values of the set valuators only, in axis order.
std::optional<double> valuatorValue(const XIValuatorState& v, int axis) {
    if (!axisSet(v, axis)) return std::nullopt;
    // With axes 0 and 3 set, values holds two entries: for axis 3 one set bit lies below it, so
    // the value is values[1], not values[3].
    int index = 0;
    for (int i = 0; i < axis; ++i)
        if (XIMaskIsSet(v.mask, i)) ++index;
    return v.values[index];
}

}  // namespace

Capture::Capture(Display* d, int xiOpcode, KeyboardMap& keys, OwnInput& own)
    : d_(d), xiOpcode_(xiOpcode), keys_(keys), own_(own) {}

platform::HookInstall Capture::setMouse(bool on) {
    // While the mouse is off no event claims its entries in own_, so leftovers are dropped on the
    // change to on. A repeated switch-on keeps them, as their events may still be on the way.
    if (on && !mouseOn_) {
        own_.forget(OwnInput::Kind::Button);
        own_.forget(OwnInput::Kind::Motion);
    }
    mouseOn_ = on;
    // A move still pending is dropped here, not sent.
    motionPending_ = false;
    wheels_.clear();
    auto outcome = select();
    if (!outcome.installed) mouseOn_ = false;
    return outcome;
}

platform::HookInstall Capture::setKeyboard(bool on) {
    if (on && !keyboardOn_) own_.forget(OwnInput::Kind::Key);
    keyboardOn_ = on;
    // A key held across this call loses its entry, so its release is looked up in the current
    // mapping.
    pressedVk_.clear();
    keyMessages_ = {};
    auto outcome = select();
    if (!outcome.installed) keyboardOn_ = false;
    return outcome;
}

// Each call replaces the whole selection, so a kind that is off stops because its bits are left
// out of the mask. Raw events are taken from the master devices, while hierarchy changes can only
// be selected for all devices.
platform::HookInstall Capture::select() {
    unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {};
    unsigned char devices[XIMaskLen(XI_LASTEVENT)] = {};
    if (keyboardOn_) {
        XISetMask(raw, XI_RawKeyPress);
        XISetMask(raw, XI_RawKeyRelease);
    }
    if (mouseOn_) {
        XISetMask(raw, XI_RawButtonPress);
        XISetMask(raw, XI_RawButtonRelease);
        XISetMask(raw, XI_RawMotion);
    }
    if (keyboardOn_ || mouseOn_) {
        XISetMask(devices, XI_HierarchyChanged);
        XISetMask(devices, XI_DeviceChanged);
    }
    XIEventMask masks[2] = {{XIAllMasterDevices, sizeof raw, raw},
                            {XIAllDevices, sizeof devices, devices}};
    ErrorTrap trap(d_);
    XISelectEvents(d_, DefaultRootWindow(d_), masks, 2);
    if (auto err = trap.check()) return {false, errorText(d_, err->error_code)};
    if (keyboardOn_ || mouseOn_) loadDevices();
    return {true, "Success"};
}

void Capture::loadDevices() {
    xtestDevices_.clear();
    verticalAxes_.clear();
    wheels_.clear();
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(d_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& dev = info[i];
        // Events are looked up by sourceid, the device behind the master, so the masters need no
        // entry.
        if (dev.use == XIMasterPointer || dev.use == XIMasterKeyboard) continue;
        if (isXtestDevice(dev.deviceid)) xtestDevices_.insert(dev.deviceid);
        for (int c = 0; c < dev.num_classes; ++c) {
            if (dev.classes[c]->type != XIScrollClass) continue;
            const auto* scroll = reinterpret_cast<const XIScrollClassInfo*>(dev.classes[c]);
            if (scroll->scroll_type == XIScrollTypeVertical)
                verticalAxes_[dev.deviceid] = {scroll->number, scroll->increment};
        }
    }
    if (info) XIFreeDeviceInfo(info);
}

bool Capture::isXtestDevice(int deviceid) {
    // With True the atom is not created: None means no device can carry the property.
    const Atom prop = XInternAtom(d_, "XTEST Device", True);
    if (prop == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ErrorTrap trap(d_);  // the device may be gone already
    const bool got = XIGetProperty(d_, deviceid, prop, 0, 1, False, AnyPropertyType, &type, &format,
                                   &items, &after, &data) == Success;
    const bool yes = got && data && items > 0 && format == 8 && data[0] != 0;
    if (data) XFree(data);
    return yes;
}

// Only an XTEST device's event can be the agent's own; it is claimed even
// while its kind is not delivered, so that it never counts for a later one.
bool Capture::ownInput(const XIRawEvent& ev, OwnInput::Kind kind, unsigned code, bool press) {
    return xtestDevices_.count(ev.sourceid) > 0 && own_.claim(kind, code, press);
}

void Capture::onEvent(const XGenericEventCookie& cookie) {
    if (cookie.extension != xiOpcode_ || !cookie.data) return;
    const auto& raw = *static_cast<const XIRawEvent*>(cookie.data);
    switch (cookie.evtype) {
    case XI_RawKeyPress: onKey(raw, true); break;
    case XI_RawKeyRelease: onKey(raw, false); break;
    case XI_RawButtonPress: onButton(raw, true); break;
    case XI_RawButtonRelease: onButton(raw, false); break;
    case XI_RawMotion: onMotion(raw); break;
    // Either event can make the stored device ids or scroll axes stale.
    case XI_HierarchyChanged:
    case XI_DeviceChanged: loadDevices(); break;
    default: break;
    }
}

void Capture::endBatch() { flushMotion(); }

void Capture::onKey(const XIRawEvent& ev, bool press) {
    const auto keycode = static_cast<unsigned>(ev.detail);
    deliverKey(keycode, press, ownInput(ev, OwnInput::Kind::Key, keycode, press));
}

// Core events carry no source device: the grab is the user's key held.
void Capture::onGrabbedKey(const XKeyEvent& e) {
    // Only events reported on the root come from a passive grab there; others belong to a window.
    if (e.window != e.root) return;
    deliverKey(e.keycode, e.type == KeyPress, false);
}

void Capture::deliverKey(unsigned keycode, bool press, bool injected) {
    if (!keyboardOn_) return;
    flushMotion();
    uint16_t vk = 0;
    // An auto-repeated press finds its entry too and keeps its VK. If keycode 38 went down as 0x41
    // and the layout then changes, its release still reports 0x41.
    if (auto it = pressedVk_.find(keycode); it != pressedVk_.end()) {
        vk = it->second;  // a release matches its press, whatever the mapping did since
        if (!press) pressedVk_.erase(it);
    } else {
        vk = keys_.vkForKeycode(keycode);
        if (press && vk) pressedVk_[keycode] = vk;
    }
    if (!vk) return;
    const uint32_t message = keyMessages_.message(vk, press);
    if (sink_) sink_->onKeyboard(message, {vk, injected ? hookflag::KeyInjected : 0u});
}

void Capture::onButton(const XIRawEvent& ev, bool press) {
    if (!mouseOn_) return;
    // Claimed before the returns below, so an event that gives no record still uses up its entry.
    const bool injected = ownInput(ev, OwnInput::Kind::Button, static_cast<unsigned>(ev.detail), press);
    auto hook = hookButton(ev.detail, press);
    if (!hook) return;
    const bool wheelButton = ev.detail >= 4 && ev.detail <= 7;
    // Emulated from a smooth-scroll valuator, which onMotion reports.
    if (wheelButton && (ev.flags & XIPointerEmulated)) return;
    flushMotion();
    sendMouse(hook->message, hook->mouseData, injected);
}

void Capture::onMotion(const XIRawEvent& ev) {
    if (!mouseOn_) return;
    // Axes 0 and 1 are the pointer's x and y. An event that only scrolls must not claim a motion
    // entry.
    const bool moved = axisSet(ev.valuators, 0) || axisSet(ev.valuators, 1);
    const bool injected = moved && ownInput(ev, OwnInput::Kind::Motion);
    if (moved) {
        // One pending move has one origin, so a change between the user's and the agent's motion
        // sends the earlier one first.
        if (motionPending_ && motionInjected_ != injected) flushMotion();
        motionPending_ = true;
        motionInjected_ = injected;
    }
    // Emulated from a wheel button, which onButton reports.
    if (ev.flags & XIPointerEmulated) return;
    auto axis = verticalAxes_.find(ev.sourceid);
    if (axis == verticalAxes_.end()) return;
    auto units = valuatorValue(ev.valuators, axis->second.number);
    if (!units) return;
    // Scroll state is kept per source device, since each counts its own valuator; a zero delta
    // gives no record.
    const int32_t delta = wheels_[ev.sourceid].addVertical(*units, axis->second.increment);
    if (!delta) return;
    flushMotion();
    sendMouse(wm::MouseWheel, wheelData(delta), injected);
}

void Capture::flushMotion() {
    if (!motionPending_) return;
    motionPending_ = false;
    sendMouse(wm::MouseMove, 0, motionInjected_);
}

// Raw events carry no position: the pointer is asked where it is now.
void Capture::sendMouse(uint32_t message, uint32_t mouseData, bool injected) {
    Window root = None, child = None;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    // Merged moves thus report only the latest position, at one server round trip per record.
    XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (sink_) sink_->onMouse(message, {rootX, rootY, mouseData, injected ? hookflag::MouseInjected : 0u});
}

}  // namespace orvane::x11

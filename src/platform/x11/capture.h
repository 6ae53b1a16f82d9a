#pragma once
// Recording input with XInput2 raw events on the root window: they arrive
// for every key and button of the desktop, whoever holds a grab, and name the
// device they came from. Each becomes the record a Windows low-level hook
// would deliver; input counts as injected when it is the agent's own XTest
// input coming back (own_input.h), not whenever it comes from an XTEST
// device: xdotool, a VNC server and key-binding daemons send theirs there
// too, for the user.
#include "platform/x11/xlib.h"

#include <map>
#include <set>
#include <string>

#include "platform/desktop.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/own_input.h"
#include "platform/x11/translate.h"

namespace orvane::x11 {

class Capture {
public:
    Capture(Display* d, int xiOpcode, KeyboardMap& keys, OwnInput& own);
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    void setSink(platform::InputSink* sink) { sink_ = sink; }
    // Starts or stops delivering one kind of input.
    platform::HookInstall setMouse(bool on);
    platform::HookInstall setKeyboard(bool on);

    // An XInput2 event of this connection; the cookie's data is loaded.
    void onEvent(const XGenericEventCookie& cookie);
    // After a batch of events: reports the last pointer motion, if any.
    void endBatch();
    // A key event that the agent's own keyboard grab brought (a key that
    // keeps the keyboard until its release): raw events do not report
    // those, so it becomes the keyboard record here.
    void onGrabbedKey(const XKeyEvent& e);

private:
    struct ScrollAxis {
        int number = -1;
        double increment = 0;
    };
    platform::HookInstall select();
    void loadDevices();
    bool isXtestDevice(int deviceid);
    bool ownInput(const XIRawEvent& ev, OwnInput::Kind kind, unsigned code = 0, bool press = false);
    void onKey(const XIRawEvent& ev, bool press);
    void deliverKey(unsigned keycode, bool press, bool injected);
    void onButton(const XIRawEvent& ev, bool press);
    void onMotion(const XIRawEvent& ev);
    void flushMotion();
    void sendMouse(uint32_t message, uint32_t mouseData, bool injected);

    Display* d_;
    int xiOpcode_;
    KeyboardMap& keys_;
    OwnInput& own_;
    platform::InputSink* sink_ = nullptr;
    bool mouseOn_ = false, keyboardOn_ = false;

    std::set<int> xtestDevices_;
    std::map<int, ScrollAxis> verticalAxes_;  // source device -> its vertical scroll valuator
    std::map<int, WheelAccumulator> wheels_;
    KeyMessages keyMessages_;
    std::map<int, uint16_t> pressedVk_;  // keycode -> VK reported for its press
    bool motionPending_ = false, motionInjected_ = false;
};

}  // namespace orvane::x11

#pragma once
// A desktop for tests and for the test agent: scripted user input, recorded
// injections, in-memory windows. It behaves like the real thing where the
// agent relies on it: hook and window callbacks run on the UI thread, injected
// input comes back through the hooks flagged as injected, and a pressed key
// stays pressed until it is released.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"

namespace orvane::platform::fake {

struct Injection {
    enum class Kind { Cursor, Key, Mouse } kind;
    int32_t x = 0, y = 0;    // Cursor
    uint16_t vk = 0;         // Key
    bool up = false;         // Key
    uint32_t flags = 0;      // Mouse
    uint32_t data = 0;       // Mouse
    bool operator==(const Injection&) const = default;
};

struct HotkeyChord {
    uint32_t modifiers = 0;
    uint16_t vk = 0;
    auto operator<=>(const HotkeyChord&) const = default;
};

struct FakeWindow {
    WindowKind kind;
    std::string title;
    int32_t x, y, width, height;
    Shapes lastPaint;
    int paints = 0;
};

class FakeDesktop final : public AllRoles {
public:
    explicit FakeDesktop(fsx::Path dataDir);
    ~FakeDesktop() override;

    // ---- knobs (set before use) ----
    void setScreen(ScreenRect r);
    // The stop key (id 1) fails to register with this text.
    void failHotkey(std::optional<std::string> text);
    // Another program holds the key (or gives it up): registering it fails.
    void holdKeyElsewhere(uint32_t modifiers, uint16_t vk, bool held = true);
    void failHooks(bool mouse, bool keyboard);
    // Both overlay keys fail to register with this text.
    void failOverlayKeys(std::optional<std::string> text);
    // The platform removes both hooks without telling anyone (as Windows does
    // with a hook that was too slow); input still shows as raw input.
    void loseHooks();
    // No raw-input watch on this desktop.
    void noRawInput(bool none);
    // Points inside `area` lie over a window of a higher-integrity process.
    void setElevatedArea(std::optional<ScreenRect> area);
    // How often higherIntegrityAt was asked.
    int integrityQueries();
    void setSessionWarning(std::string code);
    void failWindows(bool fail);
    void failClassRegistration(std::optional<std::string> text);
    // After `calls` successful injections the next one fails (once) with `text`.
    void failInjectionAfter(int calls, std::string text);
    void failAutoStart(std::optional<std::string> text);
    void setSingleInstanceTaken(bool taken);
    // Manual clock: now() = start + advance(); otherwise the steady clock.
    void useManualClock();
    void advance(std::chrono::nanoseconds d);
    // Virtual time for playback waits: waits are recorded, move the manual
    // clock (turned on by this) to their due time and return at once (unless
    // raised). Otherwise they take real time.
    void useVirtualWaits();
    // Virtual waits: every injection call moves the clock on by `cost`.
    void setInjectionCost(std::chrono::nanoseconds cost);
    // Virtual waits: the n-th waitUntil (from 0) wakes late[n] after its due
    // time (a slow wake-up, a frozen machine).
    void setWakeLateness(std::vector<std::chrono::nanoseconds> late);
    // What heldModifiers() answers: the modifier keys the user holds.
    void holdModifiers(uint32_t held);
    // Where the pointer is (setCursor moves it too);
    // nothing: the platform cannot say.
    void placePointer(std::optional<ScreenPoint> at);
    // The scripted screen: the colour (0x00BBGGRR) or the failure that a read
    // of (x, y) gets at `t` on the clock (since the manual clock's start).
    // Unscripted, the screen is black. Called without the desktop's lock.
    using ScreenScript = std::function<Result<uint32_t>(int32_t x, int32_t y, std::chrono::nanoseconds t)>;
    // readPixelBeneath answers from the same script, for an open window only.
    void scriptScreen(ScreenScript script);

    // ---- what happened ----
    std::vector<Injection> injections();
    void clearInjections();
    std::set<uint16_t> heldKeys();
    std::set<uint32_t> heldButtons();  // press flags of buttons still down
    std::vector<int64_t> waits();      // requested wait lengths (virtual waits)
    // The clock (since the manual clock's start) at each injection call, in
    // the order of injections().
    std::vector<std::chrono::nanoseconds> injectionTimes();
    // The clock (since the manual clock's start) at each readPixel call.
    std::vector<std::chrono::nanoseconds> pixelReads();
    int modifierQueries();
    int priorityRaises();
    bool hotkeyRegistered();  // the stop key
    std::map<uint64_t, HotkeyChord> registeredKeys();
    bool hooksInstalled();
    bool overlayKeysRegistered();
    bool rawInputWatched();
    int hookInstalls();  // successful installs of either hook so far
    std::map<WindowHandle, FakeWindow> windows();
    std::optional<FakeWindow> window(WindowKind kind);
    WindowHandle captured();
    bool autoStart();

    // ---- user input and window messages, delivered on the UI thread ----
    void userKey(uint32_t wm, uint32_t vk, uint32_t flags = 0);
    void userMouse(uint32_t wm, int32_t x, int32_t y, uint32_t mouseData = 0, uint32_t flags = 0);
    void pressF8();  // WM_HOTKEY when registered
    // A key pressed while no window of the agent has the keyboard: reaches
    // the agent only as WM_HOTKEY, when registered as one (the keys the
    // agent registered; Enter and Esc while the overlay keys are).
    void pressKey(uint32_t vk, uint32_t modifiers = 0);
    void windowMessage(WindowKind kind, uint32_t msg, uint64_t wParam, int64_t lParam);
    // Runs fn on the UI thread and waits until it ran (also a barrier: every
    // earlier message has been handled).
    void onUi(const std::function<void()>& fn);
    // Waits until the UI queue is drained.
    void sync();

    // ---- Desktop ----
    void setDpiAwareness() override {}
    bool acquireSingleInstance() override;
    fsx::Path appPath() override;
    bool autoStartEnabled() override;
    Status setAutoStart(bool on) override;
    Clock::time_point now() override;
    void bindUiThread() override;
    void post(uint32_t message, uint64_t wParam) override;
    void run(const std::function<bool(uint32_t, uint64_t)>& onMessage) override;
    Status registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) override;
    void unregisterHotkey(uint64_t id) override;
    void setInputSink(InputSink* sink) override;
    HookInstall installMouseHook() override;
    HookInstall installKeyboardHook() override;
    void removeMouseHook() override;
    void removeKeyboardHook() override;
    bool startRawInputWatch() override;
    void stopRawInputWatch() override;
    Status registerOverlayKeys() override;
    void unregisterOverlayKeys() override;
    bool higherIntegrityAt(int32_t x, int32_t y) override;
    std::string sessionWarning() override;
    Status prepareWindows(WindowSink* sink) override;
    WindowHandle createWindow(WindowKind kind, const std::string& title, int32_t x, int32_t y,
                              int32_t width, int32_t height) override;
    void destroyWindow(WindowHandle w) override;
    void invalidate(WindowHandle w) override;
    void setForeground(WindowHandle w) override;
    void setCapture(WindowHandle w) override;
    void releaseCapture() override;
    void paint(WindowHandle w, const Shapes& shapes) override;
    ScreenRect bounds() override;
    std::optional<ScreenPoint> pointerPosition() override;
    Result<uint32_t> readPixelBeneath(WindowHandle w, int32_t x, int32_t y) override;
    Result<uint32_t> readPixel(int32_t x, int32_t y) override;
    Status setCursor(int32_t x, int32_t y) override;
    Status sendKey(uint16_t vk, bool up) override;
    Status sendMouse(uint32_t flags, uint32_t data) override;
    std::unique_ptr<StopSignal> makeStopSignal() override;
    uint32_t heldModifiers() override;
    void raisePlaybackPriority() override;

    // Virtual waits: records the wait and moves the clock to its wake-up.
    void virtualWaitUntil(Clock::time_point due);
    void recordWait(int64_t ms);

private:
    struct Item {
        uint32_t message = 0;  // 0: run task
        uint64_t wParam = 0;
        std::function<void()> task;
    };
    void enqueue(Item item);
    Status inject(Injection inj);
    void echo(const Injection& inj);  // injected input back through the hooks
    void deliverRaw(bool keyboard);     // UI thread
    Result<uint32_t> scripted(int32_t x, int32_t y, WindowHandle w);

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    bool busy_ = false;
    bool bound_ = false;
    std::thread::id uiThread_;

    fsx::Path dataDir_;
    ScreenRect screen_{0, 0, 1280, 800};
    std::optional<std::string> hotkeyFailure_, classFailure_, autoStartFailure_;
    bool failMouseHook_ = false, failKeyboardHook_ = false, failWindows_ = false;
    int injectionBudget_ = -1;
    std::string injectionFailure_;
    bool singleTaken_ = false;
    bool manualClock_ = false, virtualWaits_ = false;
    Clock::time_point clockBase_ = Clock::now();
    Clock::duration clockOffset_{};

    std::map<uint64_t, HotkeyChord> hotkeys_;
    std::set<HotkeyChord> heldElsewhere_;
    bool mouseHook_ = false, keyboardHook_ = false;
    bool overlayKeys_ = false, rawWatch_ = false, noRawInput_ = false;
    std::optional<std::string> overlayKeysFailure_;
    std::optional<ScreenRect> elevatedArea_;
    int integrityQueries_ = 0;
    std::string sessionWarning_;
    int hookInstalls_ = 0;
    InputSink* input_ = nullptr;
    WindowSink* windowSink_ = nullptr;
    WindowHandle nextWindow_ = 1, captured_ = 0;
    std::map<WindowHandle, FakeWindow> windows_;
    std::vector<Injection> injections_;
    std::set<uint16_t> heldKeys_;
    std::set<uint32_t> heldButtons_;
    std::vector<int64_t> waits_;
    std::chrono::nanoseconds injectionCost_{};
    std::vector<std::chrono::nanoseconds> wakeLateness_;
    size_t virtualWaitCount_ = 0;
    std::vector<std::chrono::nanoseconds> injectionTimes_;
    uint32_t modifiersHeld_ = 0;
    ScreenScript screenScript_;
    std::vector<std::chrono::nanoseconds> pixelReads_;
    int modifierQueries_ = 0, priorityRaises_ = 0;
    bool autoStart_ = false;
    int32_t cursorX_ = 0, cursorY_ = 0;
    bool pointerKnown_ = true;
};

}  // namespace orvane::platform::fake

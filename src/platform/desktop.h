#pragma once
// The seam between the portable agent and the operating system. The agent
// decides everything (which input becomes which step, what the overlay paints,
// which point a click hits); a backend only makes the calls. Records and
// numbers are Windows-shaped everywhere: message numbers (WM_*), virtual-key
// codes, SendInput flags, colours as 0x00BBGGRR. Other backends translate into
// that shape.
//
// Thread rules:
//   - post(), makeStopSignal(), screen(), setAutoStart(), higherIntegrityAt(),
//     sessionWarning() and readPixel() may be called from any thread (the
//     status endpoint reads the screen under the state lock; the pre-run
//     check runs on an HTTP worker; a run samples the screen while it waits).
//   - injection (setCursor, sendKey, sendMouse), heldModifiers() and
//     raisePlaybackPriority() run on the playback thread.
//   - everything else runs on the UI thread, inside run().
//   - callbacks into the agent (InputSink, WindowSink, the loop handler) run on
//     the UI thread and must return quickly; they never throw.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "platform/input_codes.h"

namespace orvane::platform {

using WindowHandle = uint64_t;  // 0 = none
using Clock = std::chrono::steady_clock;

// Thread messages of the agent's UI loop.
inline constexpr uint32_t msgStartRecord = 0x8011;
inline constexpr uint32_t msgStopCapture = 0x8012;
inline constexpr uint32_t msgOpenOverlay = 0x8013;
inline constexpr uint32_t msgShutdown = 0x8014;
inline constexpr uint32_t msgArmHotkey = 0x8015;
inline constexpr uint32_t msgReleaseHotkey = 0x8016;
inline constexpr uint32_t msgChangeKeys = 0x8017;  // new key bindings to try (wParam: generation)
inline constexpr uint32_t msgReloadKeys = 0x8018;  // the bindings changed (a macro was deleted)
inline constexpr uint32_t msgLastAgentMessage = msgReloadKeys;
// WM_HOTKEY's wParam: which registered key fired. The stop key (F8 unless the
// user chose another) is 1; the agent numbers its other keys from hotkeyFirstFree.
inline constexpr uint64_t hotkeyStop = 1, hotkeyEnter = 2, hotkeyEscape = 3;
inline constexpr uint64_t hotkeyFirstFree = 4;
inline constexpr uint64_t hotkeyF8 = hotkeyStop;

// Low-level hook records, as the hooks deliver them.
struct KeyboardRecord {
    uint32_t vkCode = 0;
    uint32_t flags = 0;  // 0x10 = injected
};
struct MouseRecord {
    int32_t x = 0, y = 0;    // screen pixels of the virtual desktop
    uint32_t mouseData = 0;  // WM_MOUSEWHEEL: high 16 bits = signed delta
    uint32_t flags = 0;      // 0x01 injected, 0x02 injected from lower integrity
};

class InputSink {
public:
    virtual ~InputSink() = default;
    // Never throw: they run inside the platform's hook procedures.
    virtual void onKeyboard(uint32_t wmMessage, const KeyboardRecord& rec) noexcept = 0;
    virtual void onMouse(uint32_t wmMessage, const MouseRecord& rec) noexcept = 0;
    // Raw input of a keyboard or mouse seen while the raw-input watch runs
    // (see startRawInputWatch); it reaches the sink whether the hooks work or not.
    virtual void onRawInput(bool /*keyboard*/) noexcept {}
};

struct ScreenRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
struct ScreenPoint {
    int32_t x = 0, y = 0;  // screen pixels of the virtual desktop
};

// What a window shows, computed by the agent, drawn by the backend in order.
struct Shape {
    enum class Kind { FillRect, Ellipse, Text };
    Kind kind = Kind::FillRect;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // FillRect, Ellipse
    int32_t x = 0, y = 0;                              // Text
    uint32_t color = 0;                                // fill or text colour, 0x00BBGGRR
    std::string text;                                  // UTF-8
};
using Shapes = std::vector<Shape>;

enum class WindowKind {
    Overlay,    // translucent (145/255), topmost, takes mouse and keyboard
    Indicator,  // nearly opaque (238/255), topmost, click-through
};

// Window messages delivered to the agent: WM_PAINT, WM_KEYDOWN, WM_CLOSE,
// WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED, WM_RBUTTONDOWN,
// WM_MBUTTONDOWN
// with Windows' wParam/lParam packing. The backend tells which kind of window
// the message is for, also during createWindow (the first paint comes before
// createWindow returns). Returns true when handled; otherwise the backend
// applies its default handling.
class WindowSink {
public:
    virtual ~WindowSink() = default;
    virtual bool onWindowMessage(WindowKind kind, WindowHandle w, uint32_t msg, uint64_t wParam,
                                 int64_t lParam) = 0;
};

// The modifier keys that heldModifiers() reports, one bit each; either key of
// a left/right pair sets its bit.
namespace modifier {
inline constexpr uint32_t Ctrl = 0x1, Shift = 0x2, Alt = 0x4, Win = 0x8;
}  // namespace modifier

// A one-shot stop for a playback run: raised at most once, from any thread;
// raising wakes every wait at once.
class StopSignal {
public:
    virtual ~StopSignal() = default;
    virtual void raise() = 0;
    virtual bool raised() const = 0;
    // Waits ms milliseconds; true when the time passed, false when raised.
    // ms <= 0 does not wait.
    virtual bool wait(int64_t ms) = 0;
    // Waits until `due` on the desktop's clock (Desktop::now()); true when
    // it came, false when raised. A due time already past does not wait.
    // Backends aim to return as close after `due` as they can: playback's
    // schedule is a chain of these. One thread at a time waits (the run's).
    virtual bool waitUntil(Clock::time_point due) = 0;
    // The same for a wait that a millisecond or two either way does not
    // matter to (a colour wait's next look at the screen): backends whose
    // waitUntil spends processor time on precision spend none here.
    virtual bool waitRoughlyUntil(Clock::time_point due) { return waitUntil(due); }
};

// What installing a hook did: whether it is in place, and the platform's text
// of the call's outcome, kept also on success (a failure message names both
// hooks' outcomes).
struct HookInstall {
    bool installed = false;
    std::string text;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // --- process ---------------------------------------------------------
    // Makes screen coordinates physical pixels (per-monitor where possible).
    virtual void setDpiAwareness() = 0;
    // False when another agent already runs for this user session.
    virtual bool acquireSingleInstance() = 0;
    // The installed agent executable's path (its folder holds the workspace
    // and the profiles).
    virtual fsx::Path appPath() = 0;
    virtual bool autoStartEnabled() = 0;
    virtual Status setAutoStart(bool on) = 0;  // any thread
    virtual Clock::time_point now() { return Clock::now(); }

    // --- UI thread loop ----------------------------------------------------
    // Called on the thread that will run the loop, before anything is posted.
    virtual void bindUiThread() = 0;
    // Any thread. Dropped when no UI thread is bound yet. wParam carries the
    // request's generation for the hand-off messages.
    virtual void post(uint32_t message, uint64_t wParam = 0) = 0;
    // Runs the loop: thread messages go to onMessage (return false to leave
    // the loop); window messages go to the WindowSink. Returns when the loop
    // ends.
    virtual void run(const std::function<bool(uint32_t msg, uint64_t wParam)>& onMessage) = 0;

    // --- global keys (the stop key, play, record, the macro keys) -----------
    // A key for the whole desktop: a press of exactly `vk` with the
    // `modifiers` (hotkeymod bits of input_codes.h; the lock keys do not matter) posts
    // WM_HOTKEY with `id` to the loop, once per press (no auto-repeat), and
    // no other program sees it meanwhile. Error text: the platform's reason,
    // for instance that another program holds the key; nothing stays
    // registered then. One key per id.
    virtual Status registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) = 0;
    virtual void unregisterHotkey(uint64_t id) = 0;

    // --- hooks -------------------------------------------------------------
    virtual void setInputSink(InputSink* sink) = 0;
    virtual HookInstall installMouseHook() = 0;
    virtual HookInstall installKeyboardHook() = 0;
    virtual void removeMouseHook() = 0;
    virtual void removeKeyboardHook() = 0;
    // A second view of the user's input that does not depend on the hooks
    // (Windows: raw input, delivered to a background window): each mouse or
    // keyboard input reaches InputSink::onRawInput. The platform may remove a
    // low-level hook without telling anyone; this is how the agent notices.
    // False where there is no such view (the watch is then simply absent).
    virtual bool startRawInputWatch() { return false; }
    virtual void stopRawInputWatch() {}

    // --- the overlay's Enter and Esc -----------------------------------------
    // Enter and Esc for the whole desktop while the overlay is open, so that
    // they reach the agent even when its window never gets the keyboard: a
    // press posts WM_HOTKEY with hotkeyEnter / hotkeyEscape to the loop, and
    // no other program sees the key meanwhile. Both or neither: on an error
    // (another program holds a key) nothing stays registered, and the
    // window's own key handling is the only way.
    virtual Status registerOverlayKeys() = 0;
    virtual void unregisterOverlayKeys() = 0;

    // --- windows -----------------------------------------------------------
    // Makes the desktop ready to create windows and routes their messages to
    // `sink`: registers the window class (Windows), opens the font the
    // windows draw with (X11). Error: the platform's text.
    virtual Status prepareWindows(WindowSink* sink) = 0;
    virtual WindowHandle createWindow(WindowKind kind, const std::string& title, int32_t x,
                                      int32_t y, int32_t width, int32_t height) = 0;
    virtual void destroyWindow(WindowHandle w) = 0;
    virtual void invalidate(WindowHandle w) = 0;
    virtual void setForeground(WindowHandle w) = 0;
    virtual void setCapture(WindowHandle w) = 0;
    virtual void releaseCapture() = 0;
    // Called by the agent while handling WM_PAINT of w.
    virtual void paint(WindowHandle w, const Shapes& shapes) = 0;
    virtual ScreenRect screen() = 0;  // virtual screen, all monitors; any thread
    // Where the pointer is now; nothing when the platform cannot say.
    virtual std::optional<ScreenPoint> pointerPosition() = 0;
    // While the overlay w is open: the colour at screen point (x, y) as it
    // shows beneath w, as 0x00BBGGRR. Error: the platform's text.
    virtual Result<uint32_t> readPixelBeneath(WindowHandle w, int32_t x, int32_t y) = 0;

    // --- the screen's colours (any thread) -------------------------------------
    // The colour the screen shows at (x, y), as 0x00BBGGRR: one pixel read
    // per call, never the whole screen. Takes no lock that the hooks, the UI
    // loop or the server need. Error: the platform's text (a point off the
    // screen, a desktop that cannot be read just now).
    virtual Result<uint32_t> readPixel(int32_t x, int32_t y) = 0;

    // --- checks before a run (any thread) -------------------------------------
    // True when the window at screen point (x, y) belongs to a process of
    // higher integrity than the agent's: input injected there is dropped.
    virtual bool higherIntegrityAt(int32_t /*x*/, int32_t /*y*/) { return false; }
    // A session this desktop cannot fully serve, as a code ("wayland": a
    // Wayland session, where only X11 programs see the agent's input); empty
    // when there is none.
    virtual std::string sessionWarning() { return {}; }

    // --- injection (playback thread) -----------------------------------------
    // Errors carry the platform's text only; the agent adds the call's name.
    virtual Status setCursor(int32_t x, int32_t y) = 0;
    virtual Status sendKey(uint16_t vk, bool up) = 0;
    virtual Status sendMouse(uint32_t flags, uint32_t data) = 0;
    virtual std::unique_ptr<StopSignal> makeStopSignal() = 0;
    // Which of Ctrl, Shift, Alt and the Windows key are down right now, as
    // `modifier` bits (0: none). A run holds its first input until they are
    // released, so that no played key combines with one the user still holds.
    virtual uint32_t heldModifiers() = 0;
    // Gives the calling thread, which plays one run and then ends, the best
    // scheduling priority the process may take without privileges; nothing
    // when refused. Never so high that the UI thread (F8) could starve.
    virtual void raisePlaybackPriority() = 0;
};

// A StopSignal on a condition variable; backends with a better timer use their own.
std::unique_ptr<StopSignal> makePortableStopSignal();

}  // namespace orvane::platform

#pragma once
// The coordinate overlay: one translucent window over all monitors on which
// click points are added, dragged and deleted; and the recording indicator,
// which shares its window class.
#include <cstdint>
#include <optional>
#include <string_view>

#include "agent/state.h"
#include "agent/global_keys.h"
#include "agent/ui_state.h"
#include "agent/variation.h"
#include "platform/hotkeys.h"
#include "platform/windows.h"

namespace orvane::agent {

inline constexpr int64_t maxPaintedPoints = 500;
inline constexpr double hitRadiusSquared = 2025;  // nearer than 45 px

// A colour wait picked on the overlay: it waits for the colour shown there
// now to appear, up to 10 s, allowing for the small shifts that scaling and
// colour profiles cause.
inline constexpr int64_t pickedTolerance = 16;
inline constexpr int64_t pickedWaitMs = 10000;
// A picture cut on the overlay (Shift and a drag) waits the same 10 s for
// that part of the screen to show again, anywhere on it; smaller than this
// a side, a drag is taken for a slip of the hand.
inline constexpr int32_t minCutSide = 4;

// HTTP worker: idle -> overlay, then waits for the UI thread to open it.
Status startOverlay(Agent& agent);

// Position of the nearest click step within reach of (x, y), or -1: in the
// active macro, or in `events`.
int64_t eventIndexNear(Agent& agent, int64_t x, int64_t y);
int64_t clickNear(const timeline::Events& events, int64_t x, int64_t y);

// What the two windows show; both name the stop key. Points that belong to
// a window come with their screen position already (see Overlay's
// shownAt) and a mark of their own. `cut`: the rectangle being drawn, in
// client coordinates.
platform::Shapes paintOverlay(const timeline::Events& events, int32_t width, int32_t height,
                              int32_t originLeft, int32_t originTop, std::string_view stopKey = "F8",
                              std::optional<platform::ScreenRect> cut = std::nullopt);
platform::Shapes paintIndicator(int32_t width, int32_t height, std::string_view stopKey = "F8");

// UI thread side: window class, windows, editing.
class Overlay : public platform::WindowSink {
public:
    // hotkeys: only for Enter and Esc while the overlay is open.
    Overlay(Agent& agent, platform::Windows& windows, platform::Hotkeys& hotkeys, UiState& ui,
            GlobalKeys& keys);

    // The desktop's preparation for the overlay and the indicator.
    Status prepareWindows();
    void openOverlay();
    void destroyOverlay();
    void showIndicator();
    void hideIndicator();
    // Enter or Esc reached the agent as a hotkey: ends the editing as the
    // window's own Enter and Esc do (nothing when no overlay is open).
    void onOverlayKey();

    bool onWindowMessage(platform::WindowKind kind, platform::WindowHandle w, uint32_t msg,
                         uint64_t wParam, int64_t lParam) override;

private:
    void addOrPick(int64_t lParam);
    void drag(uint64_t wParam, int64_t lParam);
    void remove(int64_t lParam);
    void notePointer(int64_t lParam);
    void pickColor(int32_t clientX, int32_t clientY);
    void startCut(int64_t lParam);
    void finishCut();
    Status cutPicture(platform::ScreenRect r);
    void pickAtPointer();
    void toggleWindowAtPointer();
    void toggleWindow(Point at);
    // Where a step shows: its own point, or for a point in a window, that
    // point in the window's client area as last looked; nothing for a
    // window that is not open.
    std::optional<Point> shownAt(const timeline::Event& e) const;
    int64_t clickShownNear(const timeline::Events& events, Point p) const;
    void endDrag();
    void releaseOverlayKeys();

    bool onOverlayMessage(uint32_t msg, uint64_t wParam, int64_t lParam);

    Agent& agent_;
    platform::Windows& windows_;
    platform::Hotkeys& hotkeys_;
    UiState& ui_;
    GlobalKeys& keys_;
};

}  // namespace orvane::agent

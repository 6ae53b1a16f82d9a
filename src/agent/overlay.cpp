#include "agent/overlay.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/text/base64.h"
#include "core/timeline/color.h"
#include "core/timeline/flow.h"
#include "core/timeline/picture.h"
#include "core/vision/png.h"
#include "platform/input_codes.h"

namespace orvane::agent {

namespace {

namespace wm = platform::wm;
namespace vk = platform::vk;

// Colours keep red in the low byte: 0x241B14 is red 0x14 = 20, green 0x1B = 27, blue 0x24 = 36.
constexpr uint32_t overlayBackground = 0x241B14;  // RGB(20, 27, 36)
constexpr uint32_t pointFill = 0xF58E27;           // RGB(39, 142, 245)
constexpr uint32_t indicatorBackground = 0x3636C8; // RGB(200, 54, 54)
constexpr uint32_t white = 0xFFFFFF, black = 0x000000;
constexpr int32_t indicatorWidth = 210, indicatorHeight = 45, indicatorInset = 18;

platform::Shape fill(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t color) {
    platform::Shape s;
    s.kind = platform::Shape::Kind::FillRect;
    s.left = l, s.top = t, s.right = r, s.bottom = b, s.color = color;
    return s;
}

platform::Shape text(int32_t x, int32_t y, uint32_t color, std::string str) {
    platform::Shape s;
    s.kind = platform::Shape::Kind::Text;
    s.x = x, s.y = y, s.color = color, s.text = std::move(str);
    return s;
}

// Reuses fill's box and changes only the kind. The drawn radius of 19 px is smaller than the 45 px
// reach of clickNear, so a press a little outside the circle still takes hold of it.
platform::Shape circle(int32_t cx, int32_t cy) {
    platform::Shape s = fill(cx - 19, cy - 19, cx + 19, cy + 19, pointFill);
    s.kind = platform::Shape::Kind::Ellipse;
    return s;
}

// Client coordinates packed in lParam as two signed 16-bit numbers.
Point clientPoint(int64_t lParam) {
    // The int16_t casts restore the sign: a low word of 0xFFF6 becomes -10, not 65526. Negative
    // values occur while the mouse is captured and moves left of or above the window.
    return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

// The colour wait's mark: a square of its colour in a black frame.
void colorMark(platform::Shapes& shapes, const timeline::Event& e, int32_t cx, int32_t cy) {
    const auto rgb = timeline::ParseColor(e.Color);
    shapes.push_back(fill(cx - 11, cy - 11, cx + 11, cy + 11, black));
    // The inner square is 2 px smaller on each side, which leaves the frame visible. A colour that
    // does not parse is drawn black, so the whole mark turns black.
    shapes.push_back(fill(cx - 9, cy - 9, cx + 9, cy + 9, rgb ? timeline::ToColorref(*rgb) : black));
}

// Takes p in screen coordinates. The colour is stored as text, which colorMark parses again for
// painting and the player for matching.
timeline::Event newColorWait(Point p, uint32_t colorref) {
    timeline::Event e;
    e.Type = "wait_color";
    e.X = p.x;
    e.Y = p.y;
    e.Color = timeline::FormatColor(timeline::FromColorref(colorref));
    e.Tolerance = pickedTolerance;
    e.Until = "appears";
    e.Ms = pickedWaitMs;
    return e;
}

timeline::Event newPictureWait(std::string base64) {
    timeline::Event e;
    e.Type = "wait_image";
    e.Image = std::move(base64);
    e.Until = "appears";
    e.Ms = pickedWaitMs;
    return e;
}

// The outline of the rectangle being cut, two pixels wide.
void cutOutline(platform::Shapes& shapes, platform::ScreenRect r) {
    const int32_t l = r.left, t = r.top, rr = r.left + r.width, b = r.top + r.height;
    for (auto [x0, y0, x1, y1] : {std::array{l - 2, t - 2, rr + 2, t}, std::array{l - 2, b, rr + 2, b + 2},
                                  std::array{l - 2, t, l, b}, std::array{rr, t, rr + 2, b}})
        shapes.push_back(fill(x0, y0, x1, y1, pointFill));
}

// The rectangle between two client points, corners in either order.
platform::ScreenRect between(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

timeline::Event newClick(Point p) {
    timeline::Event e;
    e.Type = "click";
    e.X = p.x;
    e.Y = p.y;
    e.Button = "left";
    // The player divides this delay by the run's speed: at speed 2 the click comes 100 ms after
    // the step before it.
    e.DelayMs = 200;
    return e;
}

}  // namespace

// The mode requested here is given back through leaveOverlay, either by destroyOverlay or by
// openOverlay when it cannot create the window.
Status startOverlay(Agent& agent) {
    return agent.start({.mode = Mode::Overlay,
                        .busy = "다른 작업이 진행 중입니다",
                        .noReply = "좌표 배치 화면을 열지 못했습니다"});
}

// The index describes the list only as it was during this call. Code that goes on to change the
// step found must search and edit inside one withSteps call, as addOrPick and remove do.
int64_t eventIndexNear(Agent& agent, int64_t x, int64_t y) {
    return agent.withSteps([&](const timeline::Events& events) { return clickNear(events, x, y); });
}

namespace {

template <class Where>
int64_t nearestClick(const timeline::Events& events, int64_t x, int64_t y, Where where) {
    double best = std::numeric_limits<double>::max();
    int64_t found = -1;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].Type != "click") continue;
        const auto at = where(events[i]);
        if (!at) continue;
        const double dx = static_cast<double>(at->x - x);
        const double dy = static_cast<double>(at->y - y);
        const double d = dx * dx + dy * dy;
        if (d < best && d < hitRadiusSquared) {
            best = d;
            found = static_cast<int64_t>(i);
        }
    }
    return found;
}

}  // namespace

int64_t clickNear(const timeline::Events& events, int64_t x, int64_t y) {
    return nearestClick(events, x, y, [](const timeline::Event& e) { return std::optional(Point{e.X, e.Y}); });
}

platform::Shapes paintOverlay(const timeline::Events& events, int32_t width, int32_t height,
                              int32_t originLeft, int32_t originTop, std::string_view stopKey,
                              std::optional<platform::ScreenRect> cut) {
    platform::Shapes shapes{
        fill(0, 0, width, height, overlayBackground),
        text(28, 20, white, "Orvane | 원하는 위치를 클릭해 좌표 추가 / 원형 아이콘 드래그하여 이동"),
        text(28, 45, white,
             "우클릭: 좌표 삭제     Enter 또는 Esc: 편집 종료     " + std::string(stopKey) + ": 긴급 중지"),
    };
    int64_t n = 0, marks = 0;
    for (const auto& e : events) {
        const bool click = e.Type == "click";
        if (!click && e.Type != "wait_color") continue;
        if (++marks > maxPaintedPoints) break;
        // Positions are cut to the 32-bit range the drawing calls take.
        const auto cx = static_cast<int32_t>(e.X - originLeft);
        const auto cy = static_cast<int32_t>(e.Y - originTop);
        if (!click) {
            colorMark(shapes, e, cx, cy);
            continue;
        }
        shapes.push_back(circle(cx, cy));
        shapes.push_back(text(cx - 7, cy - 9, black, std::to_string(++n)));
        if (e.Window) shapes.push_back(text(cx + 20, cy - 30, white, "창"));  // follows its window
    }
    shapes.push_back(text(28, 70, white, "가운데 버튼 또는 C: 그 자리의 지금 색이 나타날 때까지 기다리기"));
    shapes.push_back(text(28, 95, white, "Shift+드래그: 그 부분의 그림이 다시 나타날 때까지 기다리기"));
    shapes.push_back(text(28, 120, white, "W: 좌표를 그 아래 창에 맞추기 (창이 움직여도 따라가요) / 다시 W: 화면 좌표로"));
    if (cut) cutOutline(shapes, *cut);
    return shapes;
}

platform::Shapes paintIndicator(int32_t width, int32_t height, std::string_view stopKey) {
    return {fill(0, 0, width, height, indicatorBackground),
            text(14, 13, white, "● 녹화 중  |  " + std::string(stopKey) + " 중지")};
}

Overlay::Overlay(Agent& agent, platform::Windows& windows, platform::Hotkeys& hotkeys, UiState& ui,
                 GlobalKeys& keys)
    : agent_(agent), windows_(windows), hotkeys_(hotkeys), ui_(ui), keys_(keys) {}

Status Overlay::prepareWindows() {
    if (auto err = windows_.prepareWindows(this))
        return Error::wrap("오버레이 클래스 등록 실패: ", *err);
    return std::nullopt;
}

void Overlay::openOverlay() {
    if (ui_.overlayWindow) return;
    const auto scr = agent_.screen().bounds();
    ui_.originLeft = scr.left;
    ui_.originTop = scr.top;
    ui_.overlayWidth = scr.width;
    ui_.overlayHeight = scr.height;
    ui_.windows = agent_.screen().topWindows();
    ui_.overlayWindow = windows_.createWindow(platform::WindowKind::Overlay, "Orvane 클릭 좌표 편집",
                                              scr.left, scr.top, scr.width, scr.height);
    if (ui_.overlayWindow) {
        ui_.dragIndex = -1;
        ui_.dragActive = false;
        windows_.setForeground(ui_.overlayWindow);
        // The foreground is often refused to a background process (the user
        // just clicked in the browser), so Enter and Esc are also taken as
        // hotkeys. Should that fail, the window's own keys remain: no error.
        ui_.overlayKeysArmed = !hotkeys_.registerOverlayKeys();
        return;
    }
    agent_.markErr(Error("화면 오버레이 생성에 실패했습니다"));
    agent_.leaveOverlay();
    keys_.releaseIfIdle();
}

void Overlay::destroyOverlay() {
    if (ui_.overlayWindow) {
        auto old = ui_.overlayWindow;
        ui_.overlayWindow = 0;
        windows_.destroyWindow(old);
    }
    releaseOverlayKeys();
    ui_.dragIndex = -1;
    ui_.dragActive = false;
    agent_.leaveOverlay();
    agent_.persistActive();
    keys_.releaseIfIdle();
}

void Overlay::releaseOverlayKeys() {
    if (!ui_.overlayKeysArmed) return;
    hotkeys_.unregisterOverlayKeys();
    ui_.overlayKeysArmed = false;
}

void Overlay::onOverlayKey() {
    if (ui_.overlayWindow) destroyOverlay();
}

void Overlay::showIndicator() {
    if (ui_.indicatorWindow) return;
    const auto scr = agent_.screen().bounds();
    ui_.indicatorWindow = windows_.createWindow(
        platform::WindowKind::Indicator, "REC: " + keys_.stopKeyName() + " STOP", scr.left + indicatorInset,
        scr.top + indicatorInset, indicatorWidth, indicatorHeight);
}

void Overlay::hideIndicator() {
    if (!ui_.indicatorWindow) return;
    auto old = ui_.indicatorWindow;
    ui_.indicatorWindow = 0;
    windows_.destroyWindow(old);
}

bool Overlay::onWindowMessage(platform::WindowKind kind, platform::WindowHandle w, uint32_t msg,
                              uint64_t wParam, int64_t lParam) {
    if (kind == platform::WindowKind::Indicator) {
        if (msg != wm::Paint) return false;
        windows_.paint(w, paintIndicator(indicatorWidth, indicatorHeight, keys_.stopKeyName()));
        return true;
    }
    if (msg == wm::Paint) {
        timeline::Events copy = agent_.eventsSnapshot();
        for (auto& e : copy) {
            if (!e.Window) continue;
            const auto at = shownAt(e);
            if (!at) e.Type.clear();  // its window is not open: nothing to show
            else e.X = at->x, e.Y = at->y;
        }
        std::optional<platform::ScreenRect> cut;
        if (ui_.cutActive) cut = between(ui_.cutFromX, ui_.cutFromY, ui_.cutToX, ui_.cutToY);
        windows_.paint(w, paintOverlay(copy, ui_.overlayWidth, ui_.overlayHeight, ui_.originLeft, ui_.originTop,
                                       keys_.stopKeyName(), cut));
        return true;
    }
    return onOverlayMessage(msg, wParam, lParam);
}

bool Overlay::onOverlayMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
    switch (msg) {
    case wm::KeyDown:
        if (wParam == vk::C) {
            pickAtPointer();
            return true;
        }
        if (wParam == vk::W) {
            toggleWindowAtPointer();
            return true;
        }
        if (wParam != vk::Escape && wParam != vk::Return) return false;
        destroyOverlay();
        return true;
    case wm::Close: destroyOverlay(); return true;
    case wm::LButtonDown:
        notePointer(lParam);
        if (wParam & platform::mk::Shift) startCut(lParam);
        else addOrPick(lParam);
        return true;
    case wm::MouseMove:
        notePointer(lParam);
        drag(wParam, lParam);
        return true;
    case wm::LButtonUp:
        notePointer(lParam);
        // Before the capture goes: on Windows its release sends
        // WM_CAPTURECHANGED at once, which ends the drag.
        if (ui_.cutActive) finishCut();
        if (ui_.dragActive) windows_.releaseCapture();
        endDrag();
        return true;
    case wm::CaptureChanged: endDrag(); return true;
    case wm::RButtonDown: remove(lParam); return true;
    case wm::MButtonDown: {
        const auto c = clientPoint(lParam);
        pickColor(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y));
        return true;
    }
    default: return false;
    }
}

void Overlay::addOrPick(int64_t lParam) {
    const auto c = clientPoint(lParam);
    const Point p{ui_.originLeft + c.x, ui_.originTop + c.y};
    // One hold of the agent's lock: the point found or added is the one dragged.
    const int64_t i = agent_.withSteps([&](timeline::Events& events) -> int64_t {
        if (int64_t near = clickShownNear(events, p); near >= 0) return near;
        if (events.size() >= timeline::MaxEvents) return -1;
        events.push_back(newClick(p));
        return static_cast<int64_t>(events.size()) - 1;
    });
    ui_.dragIndex = i;
    ui_.dragActive = i >= 0;
    if (ui_.dragActive) windows_.setCapture(ui_.overlayWindow);
    windows_.invalidate(ui_.overlayWindow);
}

void Overlay::drag(uint64_t wParam, int64_t lParam) {
    if (ui_.cutActive) {
        const auto c = clientPoint(lParam);
        ui_.cutToX = static_cast<int32_t>(c.x), ui_.cutToY = static_cast<int32_t>(c.y);
        windows_.invalidate(ui_.overlayWindow);
        return;
    }
    if (!ui_.dragActive || ui_.dragIndex < 0 || !(wParam & platform::mk::LButton)) return;
    const auto c = clientPoint(lParam);
    agent_.withSteps([&](timeline::Events& events) {
        if (ui_.dragIndex >= static_cast<int64_t>(events.size())) return;
        auto& e = events[ui_.dragIndex];
        const timeline::WindowInfo* w = e.Window ? timeline::PickWindow(*e.Window, ui_.windows) : nullptr;
        e.X = ui_.originLeft + c.x - (w ? w->left : 0);  // a point in a window stays relative to it
        e.Y = ui_.originTop + c.y - (w ? w->top : 0);
    });
    windows_.invalidate(ui_.overlayWindow);
}

void Overlay::remove(int64_t lParam) {
    const auto c = clientPoint(lParam);
    const int64_t i = agent_.withSteps([&](timeline::Events& events) -> int64_t {
        const int64_t near = clickShownNear(events, {ui_.originLeft + c.x, ui_.originTop + c.y});
        if (near < 0) return near;
        timeline::PassLabelOn(events, static_cast<size_t>(near));  // a jump to it keeps its place
        events.erase(events.begin() + near);
        return near;
    });
    if (i < 0) return;
    // A delete during a drag must not hand the drag to the step that moved up
    // into the deleted place: follow the dragged step, or end the drag if it
    // was the one deleted.
    if (ui_.dragActive && ui_.dragIndex >= 0) {
        if (i == ui_.dragIndex) {
            endDrag();
            windows_.releaseCapture();
        } else if (i < ui_.dragIndex) {
            --ui_.dragIndex;
        }
    }
    windows_.invalidate(ui_.overlayWindow);
}

void Overlay::notePointer(int64_t lParam) {
    const auto c = clientPoint(lParam);
    ui_.pointerX = static_cast<int32_t>(c.x);
    ui_.pointerY = static_cast<int32_t>(c.y);
}

// A key carries no position, and the overlay may not have seen the pointer
// move (it came to rest there before the overlay opened): ask where it is.
// Only a platform that cannot say falls back to the last position seen.
void Overlay::pickAtPointer() {
    if (auto at = windows_.pointerPosition()) {
        pickColor(at->x - ui_.originLeft, at->y - ui_.originTop);
        return;
    }
    pickColor(ui_.pointerX, ui_.pointerY);
}

// The colour is read beneath the overlay: the screen as the user sees it
// through the overlay, not the overlay's own tint.
void Overlay::pickColor(int32_t clientX, int32_t clientY) {
    const Point p{ui_.originLeft + int64_t{clientX}, ui_.originTop + int64_t{clientY}};
    auto color = windows_.readPixelBeneath(ui_.overlayWindow, static_cast<int32_t>(p.x),
                                          static_cast<int32_t>(p.y));
    if (!color) {
        agent_.markErr(Error::wrap("화면 색을 읽지 못했습니다: ", color.error()));
        return;
    }
    agent_.withSteps([&](timeline::Events& events) {
        if (events.size() < timeline::MaxEvents) events.push_back(newColorWait(p, *color));
    });
    windows_.invalidate(ui_.overlayWindow);
}

void Overlay::endDrag() {
    ui_.dragActive = false;
    ui_.dragIndex = -1;
    if (ui_.cutActive) windows_.invalidate(ui_.overlayWindow);
    ui_.cutActive = false;
}

void Overlay::startCut(int64_t lParam) {
    const auto c = clientPoint(lParam);
    ui_.cutActive = true;
    ui_.cutFromX = ui_.cutToX = static_cast<int32_t>(c.x);
    ui_.cutFromY = ui_.cutToY = static_cast<int32_t>(c.y);
    windows_.setCapture(ui_.overlayWindow);
}

// The rectangle drawn becomes a wait for that picture, cut from the copy of
// the screen taken before the overlay opened (the overlay is not in it).
void Overlay::finishCut() {
    platform::ScreenRect r = between(ui_.cutFromX, ui_.cutFromY, ui_.pointerX, ui_.pointerY);
    ui_.cutActive = false;
    windows_.releaseCapture();
    windows_.invalidate(ui_.overlayWindow);
    if (r.width < minCutSide || r.height < minCutSide) return;
    r.left += ui_.originLeft;
    r.top += ui_.originTop;
    if (auto err = cutPicture(r)) agent_.markErr(*err);
}

Status Overlay::cutPicture(platform::ScreenRect r) {
    if (r.width > vision::MaxPictureSide || r.height > vision::MaxPictureSide)
        return Error("그림은 512×512 픽셀까지 잘라 낼 수 있어요");
    auto pixels = windows_.grabBeneath(ui_.overlayWindow, r);
    if (!pixels) return Error::wrap("화면을 읽지 못했어요: ", pixels.error());
    auto png = vision::EncodePng(pixels.value().view());
    if (!png) return png.error();
    if (png.value().size() > vision::MaxPictureBytes)
        return Error("잘라 낸 그림이 128KB를 넘어요: 더 작게 잘라 주세요");
    timeline::Event step = newPictureWait(text::Base64Encode(png.value()));
    return agent_.withSteps([&](timeline::Events& events) -> Status {
        if (events.size() >= timeline::MaxEvents) return Error("최대 20,000개의 동작만 지원합니다");
        events.push_back(std::move(step));
        // Past the macro's picture limits the step goes again, with the limit named.
        if (auto err = timeline::CheckPictureTotals(events)) {
            events.pop_back();
            return err;
        }
        return std::nullopt;
    });
}

std::optional<Point> Overlay::shownAt(const timeline::Event& e) const {
    if (!e.Window) return Point{e.X, e.Y};
    const timeline::WindowInfo* w = timeline::PickWindow(*e.Window, ui_.windows);
    if (!w || w->minimized) return std::nullopt;
    const auto at = timeline::MapToScreen(*w, e.X, e.Y);
    return Point{at.x, at.y};
}

int64_t Overlay::clickShownNear(const timeline::Events& events, Point p) const {
    return nearestClick(events, p.x, p.y, [this](const timeline::Event& e) { return shownAt(e); });
}

void Overlay::toggleWindowAtPointer() {
    if (auto at = windows_.pointerPosition()) return toggleWindow({at->x, at->y});
    toggleWindow({ui_.originLeft + int64_t{ui_.pointerX}, ui_.originTop + int64_t{ui_.pointerY}});
}

// The click point nearest `at` belongs to the top-level window beneath it
// from now on (its program and class; any title, as titles change), or,
// when it already belongs to one, to the screen again at the same place.
void Overlay::toggleWindow(Point at) {
    auto& screen = agent_.screen();
    ui_.windows = screen.topWindows();
    const auto beneath = screen.windowAt(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
    const std::optional<std::string> refused = agent_.withSteps([&](timeline::Events& events) -> std::optional<std::string> {
        const int64_t i = clickShownNear(events, at);
        if (i < 0) return std::nullopt;
        auto& e = events[static_cast<size_t>(i)];
        if (e.Window) {
            if (const auto shown = shownAt(e)) e.X = shown->x, e.Y = shown->y;
            e.Window.reset();
            return std::nullopt;
        }
        const auto shown = shownAt(e);
        if (!beneath || !shown) return "이 위치 아래에서 창을 찾지 못했어요";
        auto t = timeline::TargetFor(*beneath);
        if (!t) return "이 창은 프로그램과 창 종류를 알 수 없어 따라갈 수 없어요";
        e.X = shown->x - beneath->left, e.Y = shown->y - beneath->top;
        e.Window = std::move(*t);
        return std::nullopt;
    });
    if (refused) agent_.markErr(Error(*refused));
    windows_.invalidate(ui_.overlayWindow);
}

}  // namespace orvane::agent

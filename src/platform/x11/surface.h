#pragma once
// One window of the agent (the overlay or the recording indicator): an
// override-redirect window, so no window manager frames, moves or focuses
// it, with its content drawn into a pixmap and shown translucently.
//
// Translucency: with a compositor (one owns _NET_WM_CM_S<screen>) the window
// has a 32-bit ARGB visual and the content is put there at the window's
// opacity. Without one, alpha would show as opaque, so the screen below is
// copied once before the window maps, and the content is blended over that
// copy: it looks the same as long as what lies below does not change. The
// overlay keeps that copy in both cases: it is what a colour picked on the
// overlay is read from.
#include "platform/x11/xlib.h"

#include <memory>
#include <string>

#include "core/result.h"
#include "platform/desktop.h"
#include "platform/x11/xhandle.h"

namespace orvane::x11 {

class Surface {
public:
    // nullptr when the server refuses a resource.
    static std::unique_ptr<Surface> create(Display* d, XftFont* font, platform::WindowKind kind,
                                           const std::string& title, int32_t x, int32_t y,
                                           int32_t width, int32_t height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    ::Window id() const { return window_.get(); }
    platform::WindowKind kind() const { return kind_; }
    bool translucentByCompositor() const { return argb_; }

    void map();
    void draw(const platform::Shapes& shapes);
    // Puts the last drawn content on the window (on Expose).
    void present();
    // Takes the keyboard once mapped (override-redirect windows get no focus).
    void wantKeyboard();
    void onMapped();
    // The screen's colour beneath the window at screen point (x, y), from
    // the copy taken before it mapped; 0x00BBGGRR.
    Result<uint32_t> pixelBeneath(int32_t x, int32_t y) const;
    // The screen rectangle r from the copy taken as the window opened.
    Result<vision::Image> grabBeneath(platform::ScreenRect r) const;

private:
    Surface(Display* d, XftFont* font, platform::WindowKind kind, int32_t width, int32_t height);
    bool makeWindow(const std::string& title, int32_t x, int32_t y);
    bool makeContent();
    bool makeBackdrop(int32_t x, int32_t y);
    void setTitle(const std::string& title);
    void makeClickThrough();
    void drawShape(const platform::Shape& s);
    void drawText(const platform::Shape& s);
    void grabKeyboard();

    Display* d_;
    XftFont* font_;
    platform::WindowKind kind_;
    int32_t width_, height_;
    int32_t left_ = 0, top_ = 0;  // where the window was placed on the screen
    uint16_t alpha_;  // 0..0xFFFF
    bool argb_ = false, mapped_ = false, keyboardWanted_ = false, keyboardGrabbed_ = false;
    Visual* visual_ = nullptr;
    int depth_ = 0;

    // Declared so that the window outlives what refers to it.
    UniqueColormap colormap_;
    UniqueWindow window_;
    UniquePixmap content_, backdrop_;
    UniqueGc gc_;
    UniqueDraw draw_;
    UniquePicture contentPicture_, windowPicture_, backdropPicture_, alphaPicture_;
};

}  // namespace orvane::x11

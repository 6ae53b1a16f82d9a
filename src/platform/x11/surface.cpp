/*
 * Builds one translucent window and keeps its picture in an off-screen pixmap. create() makes the
 * window first, because that step settles argb_, the visual and the depth that the later steps
 * use; the copy of the screen has to be taken before map(), or it would show the window itself.
 * draw() paints shapes into content_ and present() carries content_ to the window, so an Expose
 * needs no redrawing. The keyboard is taken once both wantKeyboard() and onMapped() have been
 * called, in either order.
 */
#include "platform/x11/surface.h"

#include "platform/x11/xlib.h"

#include <algorithm>

#include "platform/x11/grab.h"
#include "platform/x11/pixel.h"
#include "platform/x11/translate.h"
#include "platform/x11/xerror.h"

namespace orvane::x11 {

namespace {

constexpr uint16_t overlayOpacity = 145, indicatorOpacity = 238;  // of 255

// A compositing manager owns one selection per screen, _NET_WM_CM_S0 for screen 0; no owner means
// no compositor.
bool compositorRunning(Display* d) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
}

// StructureNotifyMask brings the MapNotify that tells when the window is mapped. Only the overlay
// asks for mouse and keyboard events.
long eventsOf(platform::WindowKind kind) {
    long mask = ExposureMask | StructureNotifyMask;
    if (kind == platform::WindowKind::Overlay)
        mask |= ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                KeyReleaseMask;
    return mask;
}

}  // namespace

std::unique_ptr<Surface> Surface::create(Display* d, XftFont* font, platform::WindowKind kind,
                                         const std::string& title, int32_t x, int32_t y,
                                         int32_t width, int32_t height) {
    std::unique_ptr<Surface> s(new Surface(d, font, kind, width, height));
    s->left_ = x, s->top_ = y;
    ErrorTrap trap(d);
    const bool needsBackdrop = !s->argb_ || kind == platform::WindowKind::Overlay;
    const bool made = s->makeWindow(title, x, y) && s->makeContent() && (!needsBackdrop || s->makeBackdrop(x, y));
    // Xlib hands out ids before the server has answered, so a refused window or pixmap still has a
    // nonzero id and shows up only as an X error in the trap. On failure the unique_ptr releases
    // whatever was made.
    if (!made || trap.check()) return nullptr;
    return s;
}

Surface::Surface(Display* d, XftFont* font, platform::WindowKind kind, int32_t width,
                 int32_t height)
    : d_(d), font_(font), kind_(kind), width_(width), height_(height) {
    const uint16_t opacity =
        kind == platform::WindowKind::Indicator ? indicatorOpacity : overlayOpacity;
    // Scales 0..255 to the 16 bits XRender uses: 255 * 257 = 65535 exactly, and the overlay's 145
    // becomes 37265.
    alpha_ = static_cast<uint16_t>(opacity * 257);
}

Surface::~Surface() {
    // Runs before the members are destroyed, so the grab ends while its window still exists.
    if (keyboardGrabbed_) XUngrabKeyboard(d_, CurrentTime);
}

bool Surface::makeWindow(const std::string& title, int32_t x, int32_t y) {
    const int screen = DefaultScreen(d_);
    const ::Window root = RootWindow(d_, screen);
    XVisualInfo info{};
    // Needs both a compositor and a 32-bit TrueColor visual; if either is missing, the default
    // visual is used and the blending is done here.
    argb_ = compositorRunning(d_) && XMatchVisualInfo(d_, screen, 32, TrueColor, &info);
    XSetWindowAttributes a{};
    unsigned long mask = CWOverrideRedirect | CWBorderPixel | CWEventMask;
    a.override_redirect = True;
    // Must be set explicitly: the default copies the parent's border, which the server rejects
    // with BadMatch when the depths differ, as 32 and 24 do.
    a.border_pixel = 0;
    a.event_mask = eventsOf(kind_);
    if (argb_) {
        visual_ = info.visual;
        depth_ = 32;
        // A window whose visual is not its parent's needs a colormap made for that visual, or its
        // creation fails with BadMatch.
        colormap_ = UniqueColormap(d_, XCreateColormap(d_, root, visual_, AllocNone));
        a.colormap = colormap_.get();
        a.background_pixel = 0;  // transparent until the first content arrives
        mask |= CWColormap | CWBackPixel;
    } else {
        visual_ = DefaultVisual(d_, screen);
        depth_ = DefaultDepth(d_, screen);
        a.background_pixmap = None;  // no flash of a background before the content
        mask |= CWBackPixmap;
    }
    window_ = UniqueWindow(d_, XCreateWindow(d_, root, x, y, width_, height_, 0, depth_,
                                             InputOutput, visual_, mask, &a));
    if (!window_) return false;
    setTitle(title);
    if (kind_ == platform::WindowKind::Indicator) makeClickThrough();
    return true;
}

// Sets the title twice: _NET_WM_NAME as UTF-8 for current programs, WM_NAME for those that read
// only the older property.
void Surface::setTitle(const std::string& title) {
    const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
    XChangeProperty(d_, window_.get(), XInternAtom(d_, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    // The conversion takes a char**, hence a writable copy of the title.
    std::string copy = title;
    char* list[] = {copy.data()};
    XTextProperty text{};
    if (Xutf8TextListToTextProperty(d_, list, 1, XStdICCTextStyle, &text) == Success) {
        XSetWMName(d_, window_.get(), &text);
        XFree(text.value);
    }
    char name[] = "orvane", cls[] = "Orvane";
    XClassHint hint{name, cls};
    XSetClassHint(d_, window_.get(), &hint);
}

// An empty input shape: clicks pass through to whatever lies below.
void Surface::makeClickThrough() {
    UniqueRegion empty(d_, XFixesCreateRegion(d_, nullptr, 0));
    XFixesSetWindowShapeRegion(d_, window_.get(), ShapeInput, 0, 0, empty.get());
}

bool Surface::makeContent() {
    const int screen = DefaultScreen(d_);
    const ::Window root = RootWindow(d_, screen);
    // Has the default depth even when the window has 32 bits, so that Xft and the plain drawing
    // calls can use the default visual. XRender converts between the two formats in present().
    content_ = UniquePixmap(d_, XCreatePixmap(d_, root, width_, height_, DefaultDepth(d_, screen)));
    XGCValues v{};
    // Otherwise each XCopyArea in present() would send back a NoExpose event.
    v.graphics_exposures = False;
    gc_ = UniqueGc(d_, XCreateGC(d_, content_.get(), GCGraphicsExposures, &v));
    draw_ = UniqueDraw(d_, XftDrawCreate(d_, content_.get(), DefaultVisual(d_, screen),
                                         DefaultColormap(d_, screen)));
    XRenderPictFormat* format = XRenderFindVisualFormat(d_, DefaultVisual(d_, screen));
    if (!content_ || !gc_ || !draw_ || !format) return false;
    contentPicture_ = UniquePicture(d_, XRenderCreatePicture(d_, content_.get(), format, 0, nullptr));
    // With ARGB the mask is the window's opacity; otherwise it is what the
    // backdrop keeps of itself when laid over the content.
    XRenderColor mask{0, 0, 0, static_cast<uint16_t>(argb_ ? alpha_ : 0xFFFF - alpha_)};
    // Without ARGB the overlay's mask is 65535 - 37265 = 28270, so the backdrop keeps about 43%
    // and the content gets about 57%.
    alphaPicture_ = UniquePicture(d_, XRenderCreateSolidFill(d_, &mask));
    if (argb_) {
        XRenderPictFormat* windowFormat = XRenderFindVisualFormat(d_, visual_);
        if (!windowFormat) return false;
        windowPicture_ = UniquePicture(
            d_, XRenderCreatePicture(d_, window_.get(), windowFormat, 0, nullptr));
    }
    // A new pixmap holds undefined pixels; black is what present() shows if it comes before the
    // first draw().
    XSetForeground(d_, gc_.get(), BlackPixel(d_, screen));
    XFillRectangle(d_, content_.get(), gc_.get(), 0, 0, width_, height_);
    return contentPicture_ && alphaPicture_;
}

bool Surface::makeBackdrop(int32_t x, int32_t y) {
    const int screen = DefaultScreen(d_);
    const ::Window root = RootWindow(d_, screen);
    backdrop_ = UniquePixmap(d_, XCreatePixmap(d_, root, width_, height_, DefaultDepth(d_, screen)));
    if (!backdrop_) return false;
    XGCValues v{};
    v.subwindow_mode = IncludeInferiors;  // what is on screen, windows included
    v.graphics_exposures = False;
    UniqueGc copy(d_, XCreateGC(d_, root, GCSubwindowMode | GCGraphicsExposures, &v));
    // The source point is in root coordinates, so screen point (x, y) lands at (0, 0) of the copy.
    XCopyArea(d_, root, backdrop_.get(), copy.get(), x, y, width_, height_, 0, 0);
    XRenderPictFormat* format = XRenderFindVisualFormat(d_, DefaultVisual(d_, screen));
    backdropPicture_ = UniquePicture(d_, XRenderCreatePicture(d_, backdrop_.get(), format, 0, nullptr));
    return static_cast<bool>(backdropPicture_);
}

Result<uint32_t> Surface::pixelBeneath(int32_t x, int32_t y) const {
    if (!backdrop_) return Error("no copy of the screen beneath this window");
    // Screen to pixmap coordinates: with the window at (100, 50), screen point (130, 70) is read
    // at (30, 20).
    return readPixelOf(d_, backdrop_.get(), x - left_, y - top_);
}

Result<vision::Image> Surface::grabBeneath(platform::ScreenRect r) const {
    if (!backdrop_) return Error("no copy of the screen beneath this window");
    return getImage(d_, backdrop_.get(), r.left - left_, r.top - top_, r.width, r.height);
}

void Surface::map() { XMapRaised(d_, window_.get()); }

// content_ is not cleared first: areas that no shape covers keep the previous drawing and, without
// ARGB, get the backdrop blended over them once more. Callers that need a fresh picture have to
// begin with a fill of the whole window.
void Surface::draw(const platform::Shapes& shapes) {
    for (const auto& s : shapes) drawShape(s);
    if (!argb_)
        XRenderComposite(d_, PictOpOver, backdropPicture_.get(), alphaPicture_.get(),
                         contentPicture_.get(), 0, 0, 0, 0, 0, 0, width_, height_);
    present();
}

// Leaves content_ untouched, so it can be repeated. With ARGB, PictOpSrc replaces the window's
// pixels by the content multiplied by the mask, colour and alpha alike, which is the premultiplied
// form compositors expect.
void Surface::present() {
    if (argb_)
        XRenderComposite(d_, PictOpSrc, contentPicture_.get(), alphaPicture_.get(),
                         windowPicture_.get(), 0, 0, 0, 0, 0, 0, width_, height_);
    else
        XCopyArea(d_, content_.get(), window_.get(), gc_.get(), 0, 0, width_, height_, 0, 0);
}

void Surface::drawShape(const platform::Shape& s) {
    using Kind = platform::Shape::Kind;
    if (s.kind == Kind::Text) return drawText(s);
    const Visual* v = DefaultVisual(d_, DefaultScreen(d_));
    // X takes sizes as unsigned, so a negative width from swapped edges would wrap to a huge one;
    // it becomes 0 instead.
    const int w = std::max(0, s.right - s.left), h = std::max(0, s.bottom - s.top);
    XSetForeground(d_, gc_.get(), pixelFor(s.color, v->red_mask, v->green_mask, v->blue_mask));
    if (s.kind == Kind::FillRect) {
        XFillRectangle(d_, content_.get(), gc_.get(), s.left, s.top, w, h);
        return;
    }
    // An ellipse as GDI draws it: filled, with a one-pixel black outline.
    XFillArc(d_, content_.get(), gc_.get(), s.left, s.top, w, h, 0, 360 * 64);
    XSetForeground(d_, gc_.get(), pixelFor(0, v->red_mask, v->green_mask, v->blue_mask));
    // XDrawArc reaches one pixel further than XFillArc for the same size: for w = 10, passing 9
    // keeps the outline within the ten filled columns. Angles count in 64ths of a degree.
    XDrawArc(d_, content_.get(), gc_.get(), s.left, s.top, std::max(0, w - 1), std::max(0, h - 1),
             0, 360 * 64);
}

// Text is placed by its top-left corner, as TextOutW does.
void Surface::drawText(const platform::Shape& s) {
    if (s.text.empty() || !font_) return;
    const int screen = DefaultScreen(d_);
    const auto rgb = rgbOf(s.color);
    XRenderColor value{rgb.r, rgb.g, rgb.b, 0xFFFF};
    XftColor color{};
    if (!XftColorAllocValue(d_, DefaultVisual(d_, screen), DefaultColormap(d_, screen), &value, &color))
        return;
    // Xft places text by its baseline, so the ascent is added: top 20 with an ascent of 12 draws
    // at 32.
    XftDrawStringUtf8(draw_.get(), &color, font_, s.x, s.y + font_->ascent,
                      reinterpret_cast<const FcChar8*>(s.text.data()), static_cast<int>(s.text.size()));
    XftColorFree(d_, DefaultVisual(d_, screen), DefaultColormap(d_, screen), &color);
}

// Before the window is mapped this only records the wish, and onMapped() carries it out.
void Surface::wantKeyboard() {
    keyboardWanted_ = true;
    if (mapped_) grabKeyboard();
}

void Surface::onMapped() {
    mapped_ = true;
    if (keyboardWanted_) grabKeyboard();
}

// Grabbed only once the window is viewable: a grab on an unmapped window fails.
void Surface::grabKeyboard() {
    if (keyboardGrabbed_) return;
    // With owner_events False, keys are reported to this window whichever window has the focus.
    keyboardGrabbed_ = XGrabKeyboard(d_, window_.get(), False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) == GrabSuccess;
    // Another client may hold the keyboard already; the focus then at least brings keys that are
    // not grabbed. The flag stays false, so a later call tries the grab again.
    if (!keyboardGrabbed_) XSetInputFocus(d_, window_.get(), RevertToPointerRoot, CurrentTime);
}

}  // namespace orvane::x11

/*
 * Ties X resources to scope: a template pairs a handle with its Display and a free function chosen
 * at compile time, and the aliases at the end fix that pair for each resource kind. A zero handle
 * means empty and is not freed. Owners hold the Display without owning it, so they must be
 * destroyed or reset before the UniqueDisplay closes the connection.
 */
#pragma once
// One move-only owner per kind of X resource (descriptors have theirs in
// platform/posix/unique_fd.h). Server resources are freed on the connection
// that made them, so each owner keeps its Display.
#include "platform/x11/xlib.h"

#include <memory>
#include <utility>

namespace orvane::x11 {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using UniqueDisplay = std::unique_ptr<Display, DisplayCloser>;

template <class T, void (*Free)(Display*, T)>
class XResource {
public:
    XResource() = default;
    XResource(Display* d, T v) : d_(d), v_(v) {}
    // Zeroing the source leaves one owner. Its d_ stays behind, harmless because reset() does
    // nothing for a zero handle.
    XResource(XResource&& o) noexcept : d_(o.d_), v_(std::exchange(o.v_, T{})) {}
    XResource& operator=(XResource&& o) noexcept {
        if (this != &o) {
            // The old handle must be freed while d_ still names its own connection, as the two
            // objects may belong to different ones.
            reset();
            d_ = o.d_;
            v_ = std::exchange(o.v_, T{});
        }
        return *this;
    }
    XResource(const XResource&) = delete;
    XResource& operator=(const XResource&) = delete;
    ~XResource() { reset(); }

    T get() const { return v_; }
    explicit operator bool() const { return v_ != T{}; }
    void reset() {
        if (v_ != T{}) Free(d_, std::exchange(v_, T{}));
    }

private:
    Display* d_ = nullptr;
    T v_{};
};

namespace detail {
inline void destroyWindow(Display* d, ::Window w) { XDestroyWindow(d, w); }
inline void freePixmap(Display* d, ::Pixmap p) { XFreePixmap(d, p); }
inline void freeGc(Display* d, ::GC gc) { XFreeGC(d, gc); }
inline void freePicture(Display* d, ::Picture p) { XRenderFreePicture(d, p); }
inline void freeColormap(Display* d, ::Colormap c) { XFreeColormap(d, c); }
inline void freeRegion(Display* d, XserverRegion r) { XFixesDestroyRegion(d, r); }
// Xft keeps the display inside the XftDraw; the unused parameter is there to fit the template's
// Free signature.
inline void destroyDraw(Display*, XftDraw* draw) { XftDrawDestroy(draw); }
inline void closeFont(Display* d, XftFont* f) { XftFontClose(d, f); }
}  // namespace detail

using UniqueWindow = XResource<::Window, detail::destroyWindow>;
using UniquePixmap = XResource<::Pixmap, detail::freePixmap>;
using UniqueGc = XResource<::GC, detail::freeGc>;
using UniquePicture = XResource<::Picture, detail::freePicture>;
using UniqueColormap = XResource<::Colormap, detail::freeColormap>;
using UniqueRegion = XResource<XserverRegion, detail::freeRegion>;
using UniqueDraw = XResource<XftDraw*, detail::destroyDraw>;
using UniqueFont = XResource<XftFont*, detail::closeFont>;

}  // namespace orvane::x11

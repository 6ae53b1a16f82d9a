#include "platform/x11/grab.h"

#include "platform/x11/xlib.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "platform/x11/xerror.h"

namespace orvane::x11 {

Result<std::unique_ptr<ScreenGrab>> ScreenGrab::open(const std::string& displayName, bool share) {
    installErrorHandler();
    UniqueDisplay d(XOpenDisplay(displayName.c_str()));
    if (!d) return Error("cannot open display " + displayName);
    return std::unique_ptr<ScreenGrab>(new ScreenGrab(std::move(d), share));
}

ScreenGrab::ScreenGrab(UniqueDisplay d, bool share) : d_(std::move(d)) {
    shm_.shmid = -1;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    canShare_ = share && XShmQueryVersion(d_.get(), &major, &minor, &pixmaps) == True;
}

ScreenGrab::~ScreenGrab() { detach(); }

void ScreenGrab::detach() {
    if (shm_.shmid < 0) return;
    XShmDetach(d_.get(), &shm_);
    XSync(d_.get(), False);
    shmImage_->data = nullptr;  // the segment is not Xlib's to free
    XDestroyImage(shmImage_);
    shmdt(shm_.shmaddr);
    shm_ = {};
    shm_.shmid = -1;
    shmImage_ = nullptr;
    shmW_ = shmH_ = 0;
}

// A segment of the grab's own size (the server writes rows as long as the
// rectangle asked for): a wait grabs the same area every few milliseconds,
// so it is made again only when the size changes.
bool ScreenGrab::attach(int32_t w, int32_t h) {
    if (shm_.shmid >= 0 && w == shmW_ && h == shmH_) return true;
    detach();
    Display* d = d_.get();
    const int screen = DefaultScreen(d);
    XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr, &shm_,
                                    static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!image) return false;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    shm_.shmaddr = image->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    // Marked for removal at once: it goes when the last of us and the server
    // lets go, even if the agent dies.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    shm_.readOnly = False;
    bool attached = shm_.shmaddr != reinterpret_cast<char*>(-1);
    if (attached) {
        ErrorTrap trap(d);
        XShmAttach(d, &shm_);
        attached = !trap.check();
    }
    if (!attached) {  // a server on another machine cannot see our memory
        if (shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        shm_ = {};
        shm_.shmid = -1;
        canShare_ = false;
        return false;
    }
    shmImage_ = image;
    shmW_ = w;
    shmH_ = h;
    return true;
}

Result<vision::Image> ScreenGrab::grab(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return Error("an empty rectangle of the screen");
    std::lock_guard lock(m_);
    Display* d = d_.get();
    const Window root = DefaultRootWindow(d);
    if (canShare_ && attach(w, h)) {
        ErrorTrap trap(d);
        if (XShmGetImage(d, root, shmImage_, x, y, AllPlanes) && !trap.check()) return pictureOf(shmImage_, w, h);
    }
    return getImage(d, root, x, y, w, h);
}

Result<vision::Image> getImage(Display* d, Drawable drawable, int32_t x, int32_t y, int32_t w, int32_t h) {
    ErrorTrap trap(d);
    XImage* image =
        XGetImage(d, drawable, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image || trap.check()) {
        if (image) XDestroyImage(image);
        return Error("the X server could not read the screen at (" + std::to_string(x) + ", " + std::to_string(y) +
                     ", " + std::to_string(w) + "x" + std::to_string(h) + ")");
    }
    // An image of a pixmap carries no colour masks: its pixels are the
    // default visual's.
    if (!image->red_mask && !image->green_mask && !image->blue_mask) {
        const Visual* v = DefaultVisual(d, DefaultScreen(d));
        image->red_mask = v->red_mask, image->green_mask = v->green_mask, image->blue_mask = v->blue_mask;
    }
    auto out = pictureOf(image, w, h);
    XDestroyImage(image);
    return out;
}

// Rows of 32-bit pixels with red, green and blue where a little-endian
// BGRA picture has them (every 24- and 32-bit TrueColor screen) are copied
// as they are; any other layout goes pixel by pixel through its masks.
vision::Image pictureOf(XImage* image, int32_t w, int32_t h) {
    vision::Image out(w, h);
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = out.row(y);
        if (direct) {
            std::memcpy(dst, image->data + static_cast<size_t>(y) * image->bytes_per_line, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const auto channel = [p](unsigned long mask) -> uint8_t {
                if (!mask) return 0;
                int shift = 0;
                while (!((mask >> shift) & 1)) ++shift;
                const unsigned long top = mask >> shift;
                return static_cast<uint8_t>(((p & mask) >> shift) * 255 / top);
            };
            dst[x * 4] = channel(image->blue_mask);
            dst[x * 4 + 1] = channel(image->green_mask);
            dst[x * 4 + 2] = channel(image->red_mask);
            dst[x * 4 + 3] = 255;
        }
    }
    return out;
}

}  // namespace orvane::x11

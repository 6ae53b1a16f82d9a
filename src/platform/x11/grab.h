#pragma once
// A rectangle of the screen as pixels, for a picture wait: on a connection
// of its own (a run looks from its playback thread, the pre-run check from an
// HTTP worker; neither may wait behind the UI thread's connection), through
// a shared-memory segment the X server writes straight into (MIT-SHM), or a
// plain XGetImage where the server offers no such segment (a remote display).
// Grabs are serialised by a lock nothing else takes.
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"
#include "core/vision/image.h"
#include "platform/x11/xhandle.h"

namespace orvane::x11 {

// The pixels of an image the server sent (ZPixmap), as a picture.
vision::Image pictureOf(XImage* image, int32_t w, int32_t h);

// w x h pixels of `drawable` from (x, y) by a plain XGetImage.
Result<vision::Image> getImage(Display* d, Drawable drawable, int32_t x, int32_t y, int32_t w, int32_t h);

class ScreenGrab {
public:
    // share false: plain XGetImage always (for tests and measurements).
    static Result<std::unique_ptr<ScreenGrab>> open(const std::string& displayName, bool share = true);
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    // The root window's w x h pixels from (x, y), which must lie on it.
    Result<vision::Image> grab(int32_t x, int32_t y, int32_t w, int32_t h);
    // Whether grabs go through shared memory: until the server has refused
    // a segment once.
    bool shared() const { return canShare_; }

private:
    ScreenGrab(UniqueDisplay d, bool share);
    bool attach(int32_t w, int32_t h);  // a segment for w x h; false: none
    void detach();

    std::mutex m_;
    UniqueDisplay d_;
    bool canShare_ = false;
    XShmSegmentInfo shm_{};
    XImage* shmImage_ = nullptr;
    int32_t shmW_ = 0, shmH_ = 0;
};

}  // namespace orvane::x11

// The screen's pixels for a picture wait: a window painted with a known
// pattern is read back exactly, through shared memory and without it.
#include <cstdlib>

#include "support.h"  // first: GoogleTest before the X headers and their macros
#include "platform/x11/grab.h"

namespace orvane::x11::test {
namespace {

// An override-redirect window at (left, top) showing patternAt.
class PaintedWindow {
public:
    PaintedWindow(int left, int top, int w, int h) : d_(XOpenDisplay(nullptr)), w_(w), h_(h) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0;
        win_ = XCreateWindow(d_.get(), DefaultRootWindow(d_.get()), left, top, w, h, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XSelectInput(d_.get(), win_, ExposureMask);
        XMapRaised(d_.get(), win_);
        XSync(d_.get(), False);
    }
    ~PaintedWindow() { XDestroyWindow(d_.get(), win_); XSync(d_.get(), False); }

    void paint() { paintPattern(d_.get(), win_, 0, 0, w_, h_); }
private:
    UniqueDisplay d_;
    Window win_ = 0;
    int w_, h_;
};

bool shows(const vision::Image& im, int ox, int oy, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = im.row(oy + y) + (ox + x) * 4;
            const uint32_t want = patternAt(x, y);
            if (p[0] != (want & 0xFF) || p[1] != ((want >> 8) & 0xFF) || p[2] != ((want >> 16) & 0xFF)) return false;
        }
    return true;
}

class ScreenGrabBy : public ::testing::TestWithParam<bool> {};

TEST_P(ScreenGrabBy, ReadsWhatAWindowShowsExactly) {
    SKIP_WITHOUT_DISPLAY();
    PaintedWindow window(100, 80, 60, 40);
    auto grab = ScreenGrab::open(std::getenv("DISPLAY"), GetParam());
    ASSERT_TRUE(grab.ok()) << grab.error().message();
    ASSERT_TRUE(eventually([&] {
        window.paint();
        auto im = grab.value()->grab(100, 80, 60, 40);
        return im.ok() && shows(im.value(), 0, 0, 60, 40);
    }));
    EXPECT_EQ(grab.value()->shared(), GetParam());  // Xvfb on this machine offers MIT-SHM
    // A larger rectangle around it, then the first size again: the segment follows.
    auto around = grab.value()->grab(90, 70, 80, 60);
    ASSERT_TRUE(around.ok());
    EXPECT_EQ(around.value().Width, 80);
    EXPECT_TRUE(shows(around.value(), 10, 10, 60, 40));
    auto again = grab.value()->grab(100, 80, 60, 40);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(shows(again.value(), 0, 0, 60, 40));
    EXPECT_FALSE(grab.value()->grab(100000, 0, 10, 10).ok());  // off the screen: an error, not a crash
    EXPECT_FALSE(grab.value()->grab(0, 0, 0, 10).ok());
    EXPECT_TRUE(grab.value()->grab(100, 80, 60, 40).ok());  // and the next grab works again
}

INSTANTIATE_TEST_SUITE_P(Ways, ScreenGrabBy, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "SharedMemory" : "XGetImage"; });

}  // namespace
}  // namespace orvane::x11::test

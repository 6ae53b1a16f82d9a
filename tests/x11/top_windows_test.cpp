// The desktop's windows as the agent finds them: who each is, where its
// client area lies, front to back; moved and resized by another program;
// brought to the front.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include "platform/x11/top_windows.h"

namespace orvane::x11::test {
namespace {

// The result points into the caller's list, so it is good only as long as that list lives and is
// not changed. The first match wins; a class that is not listed gives null.
const timeline::WindowInfo* byClass(const std::vector<timeline::WindowInfo>& list, const std::string& cls) {
    for (const auto& w : list)
        if (w.cls == cls) return &w;
    return nullptr;
}

class TopWindows : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        auto opened = WindowLister::open("");
        ASSERT_TRUE(opened.ok()) << opened.error().message();
        lister = std::move(*opened);
        ASSERT_NE(owner.pid(), 0);
    }
    OtherProcess owner;
    std::unique_ptr<WindowLister> lister;
};

TEST_F(TopWindows, ListsProgramsFrontToBackWithTheirClientAreas) {
    Probe a(100, 120, 300, 200, false);
    identifyProbe(a, "ProbeA", "창 A", owner.pid());
    Probe b(500, 140, 200, 150, false);
    identifyProbe(b, "ProbeB", "창 B", owner.pid());
    const auto list = lister->list();
    const auto* wa = byClass(list, "ProbeA");
    const auto* wb = byClass(list, "ProbeB");
    ASSERT_TRUE(wa && wb);
    // Both pointers lead into the same vector, so comparing addresses compares positions: the
    // lower address comes earlier in the list, which means nearer the front.
    EXPECT_LT(wb, wa) << "B was mapped last: it is in front";
    EXPECT_EQ(wa->exe, "sleep");
    EXPECT_EQ(wa->title, "창 A");
    EXPECT_EQ(wa->handle, a.window());
    EXPECT_EQ((std::tuple{wa->left, wa->top, wa->width, wa->height}), (std::tuple{100, 120, 300, 200}));
    EXPECT_FALSE(wa->minimized);
    // A covers x 100 to 400 and y 120 to 320, so (110, 130) hits A alone; (650, 200) lies only in
    // B, which starts at x 500.
    ASSERT_TRUE(lister->at(110, 130));
    EXPECT_EQ(lister->at(110, 130)->cls, "ProbeA");
    EXPECT_EQ(lister->at(650, 200)->cls, "ProbeB");
    // The quick search finds what the rule picks from the whole list.
    for (auto [exe, cls, title, match] : {std::tuple{"sleep", "", "", "any"}, {"SLEEP", "probea", "", "any"},
                                          {"sleep", "", "창 A", "exact"}, {"sleep", "", "창", "contains"},
                                          {"sleep", "ProbeC", "", "any"}, {"", "ProbeB", "A", "contains"}}) {
        timeline::WindowTarget t;
        t.Exe = exe, t.Class = cls, t.Title = title, t.TitleMatch = match;
        const auto all = lister->list();
        const auto* picked = timeline::PickWindow(t, all);
        const auto found = lister->find(t);
        // Both searches must agree on a miss too: no window here has the class ProbeC, so that row
        // checks that neither search finds one. Asserting this first keeps the handle comparison
        // below from reading a null pointer.
        ASSERT_EQ(found.has_value(), picked != nullptr) << exe << " " << cls << " " << title;
        if (found) EXPECT_EQ(found->handle, picked->handle) << exe << " " << cls << " " << title;
    }
}

TEST_F(TopWindows, FollowsAWindowThatAnotherProgramMovesAndResizes) {
    Probe a(100, 120, 300, 200, false);
    identifyProbe(a, "ProbeA", "A", owner.pid());
    const std::string id = std::to_string(a.window());
    ASSERT_EQ(runProgram({"xdotool", "windowmove", "--sync", id, "420", "333"}), 0);
    ASSERT_EQ(runProgram({"xdotool", "windowsize", "--sync", id, "250", "111"}), 0);
    // xdotool has finished by now, but the lister may learn of the change later, so the check
    // polls until all four values fit.
    ASSERT_TRUE(eventually([&] {
        auto w = lister->window(a.window());
        return w && w->left == 420 && w->top == 333 && w->width == 250 && w->height == 111;
    }));
}

TEST_F(TopWindows, SkipsWindowsThatBypassTheWindowManagerAndClosedOnes) {
    // Held in an optional so that the window can be closed in the middle of the test.
    std::optional<Probe> a(std::in_place, 100, 120, 300, 200, false);
    identifyProbe(*a, "ProbeA", "A", owner.pid());
    Display* d = a->display();
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    const ::Window menu = XCreateWindow(d, DefaultRootWindow(d), 150, 150, 50, 50, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect, &attrs);
    XMapRaised(d, menu);
    XSync(d, False);
    // (160, 160) lies inside both the menu, which spans 150 to 200 each way, and A below it, so
    // the answer must pass over the raised menu.
    EXPECT_EQ(lister->at(160, 160)->cls, "ProbeA");
    for (const auto& w : lister->list()) EXPECT_NE(w.handle, menu);
    // The display belongs to the probe, so its last use has to come before the reset below.
    XDestroyWindow(d, menu);
    // The id is read while the probe still exists, to ask for it once it is closed.
    const ::Window gone = a->window();
    a.reset();
    EXPECT_FALSE(lister->window(gone));
    EXPECT_FALSE(byClass(lister->list(), "ProbeA"));
}

TEST_F(TopWindows, BringsAWindowToTheFront) {
    Probe a(100, 120, 300, 200, false);
    identifyProbe(a, "ProbeA", "A", owner.pid());
    // It has the same rectangle as A, so stacking order alone decides which of the two is found at
    // (200, 200).
    Probe b(100, 120, 300, 200, false);
    identifyProbe(b, "ProbeB", "B", owner.pid());
    ASSERT_EQ(lister->at(200, 200)->cls, "ProbeB");
    ASSERT_FALSE(lister->bringToFront(a.window()));
    EXPECT_TRUE(eventually([&] { return lister->at(200, 200)->cls == "ProbeA"; }));
    Inspector inspect;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(inspect.display(), &focus, &revert);
    EXPECT_EQ(focus, a.window());
}

}  // namespace
}  // namespace orvane::x11::test

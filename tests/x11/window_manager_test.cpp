// Other programs' windows as a window manager shows them. tests/x11/run
// runs these on the bare server and again under openbox (ORVANE_X11_WM
// names it), where each program's window sits in a frame of the window
// manager's, _NET_CLIENT_LIST names the programs' windows and
// _NET_ACTIVE_WINDOW brings one to the front.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include <cstdlib>

#include "platform/x11/top_windows.h"

namespace orvane::x11::test {
namespace {

bool underWindowManager() { return std::getenv("ORVANE_X11_WM") != nullptr; }

std::vector<unsigned long> rootWindows(Display* d, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, property, False), 0, 4096, False, XA_WINDOW, &type,
                       &format, &items, &after, &data);
    std::vector<unsigned long> out;
    if (data && format == 32) out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + items);
    if (data) XFree(data);
    return out;
}

bool contains(const std::vector<unsigned long>& list, ::Window w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// Where the server puts the window's client area on the root.
std::pair<int, int> clientOrigin(Display* d, ::Window w) {
    int x = 0, y = 0;
    ::Window child = None;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y};
}

::Window parentOf(Display* d, ::Window w) {
    ::Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) && children) XFree(children);
    return parent;
}

class ProgramWindows : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        auto opened = WindowLister::open("");
        ASSERT_TRUE(opened.ok()) << opened.error().message();
        lister = std::move(*opened);
    }
    // The window manager has taken the probe in (a frame around it, its
    // name in the client list), or there is none.
    void managed(Probe& p) {
        if (!underWindowManager()) return;
        ASSERT_TRUE(eventually([&] { return contains(rootWindows(inspect.display(), "_NET_CLIENT_LIST"), p.window()); }))
            << "the window manager did not take the window in";
        ASSERT_NE(parentOf(inspect.display(), p.window()), DefaultRootWindow(inspect.display())) << "no frame";
    }
    Inspector inspect;
    OtherProcess owner;
    std::unique_ptr<WindowLister> lister;
};

// The client area, not the frame, wherever the window manager placed the
// window and wherever another program moved it.
TEST_F(ProgramWindows, ListedAsTheProgramsWindowWithItsClientArea) {
    Probe a(100, 120, 300, 200, false);
    identifyProbe(a, "ProbeA", "창 A", owner.pid());
    managed(a);
    ASSERT_EQ(runProgram({"xdotool", "windowmove", "--sync", std::to_string(a.window()), "400", "300"}), 0);
    ASSERT_EQ(runProgram({"xdotool", "windowsize", "--sync", std::to_string(a.window()), "260", "150"}), 0);
    std::optional<timeline::WindowInfo> seen;
    ASSERT_TRUE(eventually([&] {
        const auto origin = clientOrigin(inspect.display(), a.window());
        seen = lister->window(a.window());
        return seen && std::pair(seen->left, seen->top) == origin && seen->width == 260 && seen->height == 150;
    })) << (seen ? std::to_string(seen->left) + "," + std::to_string(seen->top) : "not seen");
    EXPECT_EQ(seen->exe, "sleep");
    EXPECT_EQ(seen->cls, "ProbeA");
    EXPECT_EQ(seen->title, "창 A");
    const auto at = lister->at(seen->left + 5, seen->top + 5);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->handle, a.window()) << "the program's window, not its frame";
    size_t listed = 0;
    for (const auto& w : lister->list()) listed += w.handle == a.window();
    EXPECT_EQ(listed, 1u);
    timeline::WindowTarget t;
    t.Exe = "sleep", t.Class = "ProbeA";
    ASSERT_TRUE(lister->find(t));
    EXPECT_EQ(lister->find(t)->handle, a.window());
}

// Through the window manager where one runs (it decides what is active),
// else by raising the window and giving it the keyboard.
TEST_F(ProgramWindows, BroughtToTheFront) {
    Probe a(100, 120, 300, 200, false);
    identifyProbe(a, "ProbeA", "A", owner.pid());
    Probe b(150, 150, 300, 200, false);
    identifyProbe(b, "ProbeB", "B", owner.pid());
    managed(a);
    managed(b);
    ASSERT_FALSE(lister->bringToFront(a.window()));
    Display* d = inspect.display();
    if (underWindowManager()) {
        EXPECT_TRUE(eventually([&] { return rootWindows(d, "_NET_ACTIVE_WINDOW") == std::vector<unsigned long>{a.window()}; }));
    } else {
        EXPECT_TRUE(eventually([&] {
            ::Window focus = None;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            return focus == a.window();
        }));
    }
    EXPECT_TRUE(eventually([&] {
        const auto list = lister->list();
        return !list.empty() && list.front().handle == a.window();
    })) << "listed first: in front";
}

}  // namespace
}  // namespace orvane::x11::test

/*
 * Finds, describes and raises other programs' top-level windows. topLevels() supplies ids from
 * bottom to top, identity() adds the cached class and program, and describe() reads what can
 * change, such as title and position, and rejects what is no ordinary window. The public calls
 * take m_, directly or through list(), because the connection and the caches are shared, and trap
 * X errors, since a window may vanish between two requests. Screen and Injector each open a lister
 * of their own on first use and forward to it.
 */
#include "platform/x11/top_windows.h"

#include "platform/x11/xlib.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/x11/injector.h"
#include "platform/x11/screen.h"
#include "platform/x11/xerror.h"

namespace orvane::x11 {

namespace {

// Properties are read whole up to this many items: far past any real list
// or title, and a hostile client cannot make one read unbounded.
constexpr long maxItems = 1 << 16;

// Owns the buffer Xlib allocates for one property read. It is handed on by reference, so that one
// object frees the buffer.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    ~Property() {
        if (data) XFree(data);
    }
};

// The limit counts 32-bit units, so a title may have up to 65536 * 4 = 262144 bytes; anything
// beyond is cut off. When the property has another type than asked for, X reports that type with
// zero items, so callers still have to check format and count.
bool read(Display* d, ::Window w, Atom name, Atom type, Property& p) {
    unsigned long after = 0;
    return XGetWindowProperty(d, w, name, 0, maxItems, False, type, &p.type, &p.format, &p.count, &after,
                              &p.data) == Success &&
           p.data && p.type != None;
}

std::vector<::Window> windowList(Display* d, Atom name) {
    Property p;
    if (!read(d, DefaultRootWindow(d), name, XA_WINDOW, p) || p.format != 32) return {};
    // Xlib delivers format 32 as an array of unsigned long, 8 bytes an item on 64-bit Linux;
    // reading it as uint32_t would split each id in two.
    const auto* items = reinterpret_cast<const unsigned long*>(p.data);
    return std::vector<::Window>(items, items + p.count);
}

// The first item of a 32-bit property, whatever its type: window ids and WM_STATE are read through
// it as well. A missing, empty or differently typed property gives nullopt.
std::optional<unsigned long> cardinal(Display* d, ::Window w, Atom name, Atom type) {
    Property p;
    if (!read(d, w, name, type, p) || p.format != 32 || p.count == 0) return std::nullopt;
    return reinterpret_cast<const unsigned long*>(p.data)[0];
}

std::string text(Display* d, ::Window w, Atom name, Atom type) {
    Property p;
    if (!read(d, w, name, type, p) || p.format != 8) return {};
    return std::string(reinterpret_cast<const char*>(p.data), p.count);
}

// The class part of WM_CLASS: the second of its two strings.
std::string classOf(Display* d, ::Window w) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return {};
    std::string cls = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return cls;
}

// The base name of the process's program file; its command name where the
// file cannot be read (another user's process).
std::string exeOf(unsigned long pid) {
    // The error code keeps an unreadable link from throwing. The command name used instead is cut
    // to 15 characters by the kernel, and stays empty if the process has ended.
    std::error_code ec;
    const auto proc = std::filesystem::path("/proc") / std::to_string(pid);
    const auto target = std::filesystem::read_symlink(proc / "exe", ec);
    if (!ec) return target.filename().string();
    std::ifstream comm(proc / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

WindowLister::WindowLister(UniqueDisplay d) : d_(std::move(d)) {
    Display* x = d_.get();
    auto atom = [x](const char* name) { return XInternAtom(x, name, False); };
    // Filled by position, so the order here must match the order of the members of atoms_.
    atoms_ = {atom("_NET_CLIENT_LIST"), atom("_NET_CLIENT_LIST_STACKING"), atom("_NET_ACTIVE_WINDOW"),
              atom("_NET_WM_NAME"),     atom("UTF8_STRING"),               atom("_NET_WM_PID"),
              atom("WM_STATE"),         atom("_NET_WM_STATE"),             atom("_NET_WM_STATE_HIDDEN"),
              atom("_NET_SUPPORTING_WM_CHECK")};
}

Result<std::unique_ptr<WindowLister>> WindowLister::open(const std::string& displayName) {
    // Xlib's default handler ends the process on an X error, and asking about a window that has
    // just closed causes one.
    installErrorHandler();
    // An empty name becomes nullptr, which makes Xlib take the display from $DISPLAY.
    UniqueDisplay d(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    if (!d) return Error("cannot open display " + displayName);
    return std::unique_ptr<WindowLister>(new WindowLister(std::move(d)));
}

// An EWMH window manager names a check window on the root. Without one, bringToFront() raises the
// window itself.
bool WindowLister::windowManagerRuns() {
    Display* d = d_.get();
    const auto check = cardinal(d, DefaultRootWindow(d), atoms_.supportingCheck, XA_WINDOW);
    return check && *check != 0;
}

// A root child without a class is a frame; its program's window is the
// first child that has one.
::Window WindowLister::clientOf(::Window frame) {
    if (auto it = clients_.find(frame); it != clients_.end()) return it->second;
    Display* d = d_.get();
    ::Window client = frame;
    if (identity(frame).cls.empty()) {
        ::Window r = 0, p = 0, *inner = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, frame, &r, &p, &inner, &n)) {
            // Looks at direct children only and stops at the first with a class. If none has one,
            // the frame stands for itself and is not cached, so the next call looks again.
            for (unsigned int j = 0; j < n && client == frame; ++j)
                if (!identity(inner[j]).cls.empty()) client = inner[j];
            if (inner) XFree(inner);
        }
    }
    if (client != frame) clients_.emplace(frame, client);
    return client;
}

// Bottom to top, as X stacks them. What is known of windows no longer
// listed is forgotten.
std::vector<::Window> WindowLister::topLevels() {
    Display* d = d_.get();
    // The stacking list comes first, being the one in the needed order. _NET_CLIENT_LIST runs by
    // age instead, and the root's children are the last resort, where frames must be resolved to
    // their clients.
    std::vector<::Window> out = windowList(d, atoms_.clientStacking);
    if (out.empty()) out = windowList(d, atoms_.clientList);
    std::map<::Window, ::Window> clients;
    if (out.empty()) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                const ::Window client = clientOf(children[i]);
                if (client != children[i]) clients.emplace(children[i], client);
                out.push_back(client);
            }
            if (children) XFree(children);
        }
    }
    clients_ = std::move(clients);
    // X reuses window ids, so an entry kept for a closed window could give its class and program
    // to a new one.
    std::map<::Window, Identity> kept;
    for (::Window w : out)
        if (auto it = identities_.find(w); it != identities_.end()) kept.insert(std::move(*it));
    for (auto& [w, client] : clients_)
        if (auto it = identities_.find(w); it != identities_.end()) kept.insert(std::move(*it));
    identities_ = std::move(kept);
    return out;
}

// Class, pid and program are asked for once per window, sparing round trips and /proc reads on
// later listings. The result for a window without a class lives in unnamed_, which the next such
// call overwrites: use it before asking about another window.
const WindowLister::Identity& WindowLister::identity(::Window w) {
    if (auto it = identities_.find(w); it != identities_.end()) return it->second;
    Identity id;
    id.cls = classOf(d_.get(), w);
    id.pid = cardinal(d_.get(), w, atoms_.pid, XA_CARDINAL);
    if (id.pid) id.exe = exeOf(*id.pid);
    // A program names its window before it maps it, mostly: one without a
    // class yet is asked again next time.
    if (id.cls.empty()) {
        unnamed_ = std::move(id);
        return unnamed_;
    }
    return identities_.emplace(w, std::move(id)).first->second;
}

// Read anew each time, since titles change while a window is open. WM_NAME serves programs that do
// not set the UTF-8 title.
std::string WindowLister::titleOf(::Window w) {
    std::string title = text(d_.get(), w, atoms_.netName, atoms_.utf8);
    return title.empty() ? text(d_.get(), w, XA_WM_NAME, AnyPropertyType) : title;
}

std::optional<timeline::WindowInfo> WindowLister::describe(::Window w) {
    Display* d = d_.get();
    XWindowAttributes a{};
    // Menus and tooltips are usually override-redirect, and InputOnly windows show nothing;
    // neither counts as a window here.
    if (!XGetWindowAttributes(d, w, &a) || a.override_redirect || a.c_class != InputOutput) return std::nullopt;
    timeline::WindowInfo info;
    const Identity& id = identity(w);
    // Leaves out the agent's own windows.
    if (id.pid && *id.pid == static_cast<unsigned long>(getpid())) return std::nullopt;
    const auto state = cardinal(d, w, atoms_.wmState, atoms_.wmState);
    info.minimized = state && *state == IconicState;
    // A minimized window is unmapped too, so WM_STATE is what tells it from a withdrawn one, which
    // is dropped.
    if (a.map_state != IsViewable && !info.minimized) return std::nullopt;
    info.handle = w;
    info.cls = id.cls;
    info.exe = id.exe;
    info.title = titleOf(w);
    ::Window child = 0;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, often a frame. A client at (2, 30) in
    // a borderless frame at (100, 100) comes out at (102, 130).
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    info.left = x, info.top = y, info.width = a.width, info.height = a.height;
    return info;
}

std::vector<timeline::WindowInfo> WindowLister::list() {
    std::lock_guard lock(m_);
    ErrorTrap trap(d_.get());  // a window may close between the list and its properties
    std::vector<timeline::WindowInfo> out;
    auto stack = topLevels();
    // Walks the stack backwards so that the topmost window comes first; at() relies on this order.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (auto info = describe(*it)) out.push_back(std::move(*info));
    return out;
}

std::optional<timeline::WindowInfo> WindowLister::find(const timeline::WindowTarget& target) {
    std::lock_guard lock(m_);
    ErrorTrap trap(d_.get());
    auto stack = topLevels();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const Identity& id = identity(*it);
        // Cheapest tests first: program and class are mostly cached, the title takes a request and
        // is skipped when any title will do, and describe() takes several. The first full match is
        // the topmost one.
        if (!timeline::NameMatches(target.Exe, id.exe) || !timeline::NameMatches(target.Class, id.cls)) continue;
        if (target.TitleMatch != "any" && !timeline::TitleMatches(target, titleOf(*it))) continue;
        if (auto info = describe(*it); info && timeline::WindowMatches(target, *info)) return info;
    }
    return std::nullopt;
}

// Takes no lock because list() does. Right and bottom edges are exclusive: left 100 with width 50
// covers 100 to 149.
std::optional<timeline::WindowInfo> WindowLister::at(int32_t x, int32_t y) {
    for (auto& w : list())
        if (!w.minimized && x >= w.left && x < w.left + w.width && y >= w.top && y < w.top + w.height)
            return std::move(w);
    return std::nullopt;
}

std::optional<timeline::WindowInfo> WindowLister::window(uint64_t handle) {
    std::lock_guard lock(m_);
    ErrorTrap trap(d_.get());
    return describe(static_cast<::Window>(handle));
}

Status WindowLister::bringToFront(uint64_t handle) {
    std::lock_guard lock(m_);
    Display* d = d_.get();
    const auto w = static_cast<::Window>(handle);
    ErrorTrap trap(d);
    if (windowManagerRuns()) {
        // Source 2: a pager, which window managers obey without the focus
        // stealing rules they apply to applications.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atoms_.activeWindow;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = CurrentTime;
        // Sent to the root with the substructure masks, which is where a window manager listens
        // for such requests.
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XMapRaised(d, w);
        // Focusing a window that is not viewable is an X error, which the check below reports.
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    }
    // Success means that the server took the requests; whether a window manager acted on the
    // message is not known here.
    if (auto err = trap.check()) return Error("X: " + errorText(d, err->error_code));
    return std::nullopt;
}

WindowLister* Screen::lister() {
    // One attempt only: if the connection cannot be opened, lister_ stays null and later calls
    // return no windows instead of trying again.
    std::call_once(listerOnce_, [this] {
        if (auto opened = WindowLister::open(displayName_)) lister_ = std::move(*opened);
    });
    return lister_.get();
}

std::vector<timeline::WindowInfo> Screen::topWindows() {
    auto* l = lister();
    return l ? l->list() : std::vector<timeline::WindowInfo>{};
}

std::optional<timeline::WindowInfo> Screen::findWindow(const timeline::WindowTarget& target) {
    auto* l = lister();
    return l ? l->find(target) : std::nullopt;
}

std::optional<timeline::WindowInfo> Screen::windowAt(int32_t x, int32_t y) {
    auto* l = lister();
    return l ? l->at(x, y) : std::nullopt;
}

std::optional<timeline::WindowInfo> Screen::window(uint64_t handle) {
    auto* l = lister();
    return l ? l->window(handle) : std::nullopt;
}

Status Screen::cannotPostToWindows() {
    return Error("X 프로그램은 다른 프로그램이 보낸 입력을 무시해서, Linux에서는 마우스를 움직여 보내는 방식만 쓸 수 있어요");
}

Status Injector::bringToFront(uint64_t handle) {
    // Uses a connection separate from the one that sends input, to the same display. After a
    // failed first attempt every call returns the error below.
    std::call_once(listerOnce_, [this] {
        if (auto opened = WindowLister::open(DisplayString(d_.get()))) lister_ = std::move(*opened);
    });
    if (!lister_) return Error("cannot open a connection to the X server for its windows");
    return lister_->bringToFront(handle);
}

}  // namespace orvane::x11

/*
 * Registers shortcuts with the desktop over D-Bus and passes activations of its own session to a
 * callback. open() creates the session and the signal match on the caller's thread, then starts
 * the thread for run(), which alone uses the bus until the destructor has joined it. bind() only
 * leaves a set in asked_; run() picks it up, and bindNow() sends it and records the outcome for
 * unbound(). The mutex guards asked_ and unbound_, and is not held during a portal request or a
 * callback.
 */
#include "platform/wayland/global_shortcuts.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/wayland/portal_bus.h"

namespace orvane::wayland {

namespace {

constexpr const char* shortcutsIface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* activatedRule =
    "type='signal',interface='org.freedesktop.portal.GlobalShortcuts',member='Activated'";
// How long a binding may wait for the desktop's answer (a dialog, on some).
constexpr auto bindWait = std::chrono::seconds(60);

// Whether the portal answers for the interface at all: its version property.
bool offered(PortalBus& bus) {
    // libdbus takes strings by the address of a pointer, so both need a variable.
    const char* iface = shortcutsIface;
    const char* name = "version";
    auto reply = bus.call("org.freedesktop.DBus.Properties", "Get", [&](DBusMessageIter* it) {
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &iface);
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &name);
    });
    // An error message is a D-Bus reply too, so a reply alone does not prove that the interface
    // exists.
    return reply && dbus_message_get_type(reply->get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

// a(sa{sv}): each shortcut's id, description and preferred trigger.
void appendShortcuts(DBusMessageIter* it, const std::vector<GlobalShortcuts::Shortcut>& all) {
    DBusMessageIter array, entry;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(sa{sv})", &array);
    for (const auto& s : all) {
        dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
        const char* id = s.id.c_str();
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &id);
        PortalOptions options{{"description", s.description}};
        // Without a preferred trigger the key is left out altogether, not sent as an empty string.
        if (!s.trigger.empty()) options["preferred_trigger"] = s.trigger;
        appendOptions(&entry, options);
        // An inner container must be closed before its parent is appended to again; `entry` is
        // then free for the next shortcut.
        dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(it, &array);
}

// A session bus to ask: named, or at its usual place. Without either, libdbus
// would start one of its own (X11 autolaunch), a bus where no portal runs.
bool sessionBusNamed() {
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // With XDG_RUNTIME_DIR at /run/user/1000 this looks for a socket at /run/user/1000/bus.
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::open(Press onPress, std::chrono::milliseconds within) {
    if (!sessionBusNamed()) return nullptr;
    auto bus = PortalBus::connect("");
    if (!bus || !offered(**bus)) return nullptr;
    // The deadline starts here, so connecting and the version query do not count towards `within`.
    const PortalBus::Waits waits{{}, PortalBus::Clock::now() + within, "", "", "", {}};
    auto created = (*bus)->request(shortcutsIface, "CreateSession", nullptr, {{"session_handle_token", "orvane"}}, waits);
    if (!created || created->code != 0 || created->session.empty()) return nullptr;
    DBusError e;
    dbus_error_init(&e);
    // Given an error to fill, libdbus waits for the bus to answer, so a refused match is known
    // before the thread starts.
    dbus_bus_add_match((*bus)->connection(), activatedRule, &e);
    if (dbus_error_is_set(&e)) {
        dbus_error_free(&e);
        return nullptr;
    }
    std::unique_ptr<GlobalShortcuts> s(new GlobalShortcuts(std::move(*bus), created->session, std::move(onPress)));
    // Started last, when open() has finished with the bus. The raw pointer stays valid because the
    // destructor joins the thread before the members go.
    s->thread_ = std::thread([raw = s.get()] { raw->run(); });
    return s;
}

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<PortalBus> bus, std::string session, Press onPress)
    : bus_(std::move(bus)), session_(std::move(session)), onPress_(std::move(onPress)) {}

GlobalShortcuts::~GlobalShortcuts() {
    quit_ = true;
    // Joined before the session is closed, so that two threads do not use the connection at once.
    // quit_ has to be set first, or run() would not end.
    if (thread_.joinable()) thread_.join();
    (void)bus_->call("org.freedesktop.portal.Session", "Close", nullptr, session_.c_str());
}

void GlobalShortcuts::bind(std::vector<Shortcut> all) {
    std::lock_guard lock(m_);
    asked_ = std::move(all);
    // Set under the same lock as asked_, so unbound() cannot report the previous set's result for
    // the new one.
    unbound_ = std::string(shortcutsPendingText);
}

std::string GlobalShortcuts::unbound() const {
    std::lock_guard lock(m_);
    return unbound_;
}

// The bus is read every 50 ms: a binding asked meanwhile waits that long.
void GlobalShortcuts::run() {
    while (!quit_) {
        std::optional<std::vector<Shortcut>> next;
        {
            std::lock_guard lock(m_);
            // Takes the set and leaves asked_ empty. If bind() was called twice since the last
            // turn, only the later set is sent.
            next.swap(asked_);
        }
        if (next) bindNow(*next);
        if (!dbus_connection_read_write(bus_->connection(), 50)) return;  // the bus went away
        // The read above only queues messages, and one read may bring several, so the queue is
        // emptied before waiting again.
        while (DBusMessage* raw = dbus_connection_pop_message(bus_->connection())) {
            Message m(raw);
            handle(raw);
        }
    }
}

void GlobalShortcuts::bindNow(const std::vector<Shortcut>& all) {
    const char* session = session_.c_str();
    const char* noParent = "";
    // The request may wait for a user's answer, so it gets quit_ to let the destructor end it
    // early, and handle() so that shortcuts pressed meanwhile still arrive.
    const PortalBus::Waits waits{[this] { return quit_.load(); }, PortalBus::Clock::now() + bindWait, "", "",
                                 "", [this](DBusMessage* m) { handle(m); }};
    auto bound = bus_->request(
        shortcutsIface, "BindShortcuts",
        [&](DBusMessageIter* it) {
            dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, &session);
            appendShortcuts(it, all);
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &noParent);
        },
        {}, waits);
    std::lock_guard lock(m_);
    if (asked_) return;  // a newer set is on its way: its answer is the one that counts
    // No result means the request itself failed; a code other than 0 means the desktop answered
    // but did not bind.
    if (!bound)
        unbound_ = std::string(shortcutsFailedText) + (bound.error().message().empty() ? "응답이 없어요" : bound.error().message());
    else
        unbound_ = bound->code == 0 ? "" : std::string(shortcutsRefusedText);
}

// Activated(o session, s id, t timestamp, a{sv} options) of this session.
void GlobalShortcuts::handle(DBusMessage* m) {
    if (!dbus_message_is_signal(m, shortcutsIface, "Activated")) return;
    DBusMessageIter it;
    // dbus_message_iter_get_basic does not check types itself, so each argument's type is tested
    // before it is read.
    if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_OBJECT_PATH) return;
    const char* session = nullptr;
    dbus_message_iter_get_basic(&it, &session);
    // The match rule names no session, so activations for another one are dropped here.
    if (session_ != session || !dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
        return;
    const char* id = nullptr;
    dbus_message_iter_get_basic(&it, &id);
    // Runs on the bus thread without the mutex, so the callback may call bind(). It must not
    // destroy this object: the thread would then join itself.
    onPress_(id);
}

}  // namespace orvane::wayland

/*
 * Gets an input connection straight from the compositor over D-Bus and hands it to an EiInjector.
 * open() connects to the session bus, eisOf() asks KWin in one call, or mutter in three (create a
 * session, start it, connect), for an EIS descriptor, and the injector is built on that
 * descriptor. The bus connection is kept for the object's whole life, because the destructor stops
 * mutter's session over it once the injector is gone.
 */
#include "compositor_input.h"

#include <dbus/dbus.h>

#include <chrono>

namespace orvane::wayland::test {

struct CompositorInput::Bus {
    DBusConnection* c = nullptr;
    std::string mutterSession;  // mutter: the session to stop at the end
    ~Bus() {
        if (!c) return;
        // A private connection must be closed before its last reference is dropped; libdbus closes
        // only shared ones by itself.
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
    // A method call; `args` appends the arguments. The reply, or the error's text.
    Result<DBusMessage*> call(const char* dest, const char* path, const char* iface, const char* method,
                              void (*args)(DBusMessageIter*) = nullptr) {
        DBusMessage* m = dbus_message_new_method_call(dest, path, iface, method);
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        if (args) args(&it);
        DBusError e;
        dbus_error_init(&e);
        // Blocks for up to five seconds. A successful reply belongs to the caller, who must unref
        // it; fdOf() and pathOf() do so for the replies they read.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, m, 5000, &e);
        dbus_message_unref(m);
        if (!reply) {
            std::string text = std::string(method) + ": " + (e.message ? e.message : "?");
            dbus_error_free(&e);
            return Error(text);
        }
        return reply;
    }
};

namespace {

void deviceTypes(DBusMessageIter* it) {  // a{sv} {"device-types": <uint32 3>}
    DBusMessageIter array, entry, variant;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sv}", &array);
    dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    const char* key = "device-types";
    const dbus_uint32_t both = 3;
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "u", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &both);
    // Containers close innermost first: a parent cannot be appended to or closed while its child
    // is open.
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&array, &entry);
    dbus_message_iter_close_container(it, &array);
}

void keyboardAndPointer(DBusMessageIter* it) {
    const dbus_int32_t both = 3;
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &both);
}

// The first argument of a reply as a descriptor (h) or a path (o).
int fdOf(DBusMessage* reply) {
    DBusMessageIter it;
    // Stays -1 when the reply holds no descriptor, which open() turns into an error. libdbus hands
    // out a duplicate, so the descriptor outlives the message and is the caller's to close.
    int fd = -1;
    if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UNIX_FD)
        dbus_message_iter_get_basic(&it, &fd);
    dbus_message_unref(reply);
    return fd;
}

std::string pathOf(DBusMessage* reply) {
    DBusMessageIter it;
    const char* path = "";
    if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_OBJECT_PATH)
        dbus_message_iter_get_basic(&it, &path);
    // The path points into the message's own memory, so it is copied before the unref.
    std::string out = path;
    dbus_message_unref(reply);
    return out;
}

Result<int> eisOf(CompositorInput::Bus& bus, const std::string& desktop) {
    // Any name other than "kde" takes the mutter way.
    if (desktop == "kde") {
        auto r = bus.call("org.kde.KWin", "/org/kde/KWin/EIS/RemoteDesktop", "org.kde.KWin.EIS.RemoteDesktop",
                          "connectToEIS", keyboardAndPointer);
        if (!r) return r.error();
        return fdOf(*r);
    }
    const char* mutter = "org.gnome.Mutter.RemoteDesktop";
    auto created = bus.call(mutter, "/org/gnome/Mutter/RemoteDesktop", mutter, "CreateSession");
    if (!created) return created.error();
    // Kept before Start is called, so that the destructor stops the session even when a later step
    // fails.
    bus.mutterSession = pathOf(*created);
    const char* iface = "org.gnome.Mutter.RemoteDesktop.Session";
    auto started = bus.call(mutter, bus.mutterSession.c_str(), iface, "Start");
    if (!started) return started.error();
    dbus_message_unref(*started);
    auto eis = bus.call(mutter, bus.mutterSession.c_str(), iface, "ConnectToEIS", deviceTypes);
    if (!eis) return eis.error();
    return fdOf(*eis);
}

}  // namespace

Result<std::unique_ptr<CompositorInput>> CompositorInput::open(const std::string& desktop) {
    std::unique_ptr<CompositorInput> self(new CompositorInput());
    self->bus_ = std::make_unique<Bus>();
    DBusError e;
    dbus_error_init(&e);
    self->bus_->c = dbus_bus_get_private(DBUS_BUS_SESSION, &e);
    if (!self->bus_->c) return Error("no session bus");
    // libdbus by default ends the process when a bus connection is lost, which would take the
    // whole test run with it.
    dbus_connection_set_exit_on_disconnect(self->bus_->c, FALSE);
    auto fd = eisOf(*self->bus_, desktop);
    if (!fd) return fd.error();
    if (*fd < 0) return Error("the compositor gave no EIS descriptor");
    auto ei = EiInjector::open(posix::UniqueFd(*fd), std::chrono::seconds(10));
    if (!ei) return ei.error();
    self->ei_ = std::move(*ei);
    return self;
}

CompositorInput::~CompositorInput() {
    // The injector goes first, while the session its descriptor came from still runs. This also
    // runs when open() fails halfway, hence the checks for what was reached.
    ei_.reset();
    if (bus_ && !bus_->mutterSession.empty()) {
        const char* mutter = "org.gnome.Mutter.RemoteDesktop";
        if (auto r = bus_->call(mutter, bus_->mutterSession.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "Stop"))
            dbus_message_unref(*r);
    }
}

}  // namespace orvane::wayland::test

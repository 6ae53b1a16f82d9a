/*
 * Carries portal method calls and their delayed answers over one private D-Bus connection.
 * request() works out the path its answer will come from, subscribes to it, sends the call through
 * call(), and then awaitResponse() pumps the connection until that signal, a stop, the deadline or
 * a disconnect. Options are written by appendOptions() and results read by resultString(), both in
 * the a{sv} form. The connection and the request counter are shared without a lock.
 */
#include "platform/wayland/portal_bus.h"

#include <unistd.h>

namespace orvane::wayland {

// Each entry is a key and a variant inside a dict entry. Containers must be closed innermost
// first, before the parent iterator is used again. An empty map still writes an empty array, which
// the method signature needs.
void appendOptions(DBusMessageIter* it, const PortalOptions& options) {
    DBusMessageIter array, entry, variant;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sv}", &array);
    for (const auto& [key, value] : options) {
        dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* k = key.c_str();
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &k);
        if (const auto* s = std::get_if<std::string>(&value)) {
            const char* v = s->c_str();
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &v);
        } else {
            const dbus_uint32_t v = std::get<uint32_t>(value);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "u", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &v);
        }
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(it, &array);
}

std::string resultString(DBusMessageIter* results, const char* key) {
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return {};
    DBusMessageIter array, entry, variant;
    dbus_message_iter_recurse(results, &array);
    for (; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&array)) {
        dbus_message_iter_recurse(&array, &entry);
        const char* k = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        dbus_message_iter_get_basic(&entry, &k);
        // The second test also moves the entry iterator from the key to its value, so it must run
        // only after the key has matched.
        if (std::string_view(k) != key || !dbus_message_iter_next(&entry)) continue;
        dbus_message_iter_recurse(&entry, &variant);
        const int type = dbus_message_iter_get_arg_type(&variant);
        if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return {};
        const char* v = nullptr;
        dbus_message_iter_get_basic(&variant, &v);
        // The text belongs to the message; the conversion to std::string copies it before the
        // message is released.
        return v;
    }
    return {};
}

std::string errorText(DBusError& e) {
    // Copied before dbus_error_free, which releases the message and resets the error.
    std::string text = e.message ? e.message : "D-Bus error";
    dbus_error_free(&e);
    return text;
}

Result<std::unique_ptr<PortalBus>> PortalBus::connect(std::string_view noBus) {
    DBusError e;
    dbus_error_init(&e);
    std::unique_ptr<PortalBus> bus(new PortalBus());
    bus->c_ = dbus_bus_get_private(DBUS_BUS_SESSION, &e);
    if (!bus->c_) return Error(std::string(noBus) + " (" + errorText(e) + ")");
    // libdbus by default ends the process when a bus connection drops; turned off, a lost bus
    // shows up as an error in awaitResponse().
    dbus_connection_set_exit_on_disconnect(bus->c_, FALSE);
    std::string name = dbus_bus_get_unique_name(bus->c_);
    for (char& ch : name) ch = ch == '.' ? '_' : ch;
    // Drops the leading colon of the unique name, which an object path may not contain.
    bus->sender_ = name.substr(1);
    return bus;
}

// c_ is null when connect() failed. A private connection has to be closed by its owner before the
// last reference goes.
PortalBus::~PortalBus() {
    if (!c_) return;
    dbus_connection_close(c_);
    dbus_connection_unref(c_);
}

Result<Message> PortalBus::call(const char* iface, const char* method, const Args& args, const char* path) {
    constexpr int callTimeoutMs = 5000;  // a method call, never a dialog (that is the Response)
    Message m(dbus_message_new_method_call(portalName, path, iface, method));
    DBusMessageIter it;
    dbus_message_iter_init_append(m.get(), &it);
    if (args) args(&it);
    DBusError e;
    dbus_error_init(&e);
    // Blocks for up to five seconds. Signals that arrive meanwhile stay in the connection's queue,
    // where awaitResponse() finds them.
    Message reply(dbus_connection_send_with_reply_and_block(c_, m.get(), callTimeoutMs, &e));
    if (!reply) return Error(std::string(method) + ": " + errorText(e));
    return reply;
}

Result<PortalBus::Answer> PortalBus::request(const char* iface, const char* method, const Args& lead,
                                             PortalOptions options, const Waits& waits) {
    // The process id and counter keep tokens distinct: process 4242 sends orvane4242_1 first, then
    // orvane4242_2.
    const std::string token = "orvane" + std::to_string(getpid()) + "_" + std::to_string(++requests_);
    // The portal builds the request's path from the sender and handle_token, so it is known before
    // the call is sent.
    const std::string path = std::string(portalPath) + "/request/" + sender_ + "/" + token;
    const std::string rule =
        "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" + path + "'";
    DBusError e;
    dbus_error_init(&e);
    dbus_bus_add_match(c_, rule.c_str(), &e);  // before the call: the answer may come at once
    if (dbus_error_is_set(&e)) return Error(std::string(method) + ": " + errorText(e));
    // options is this method's own copy, so the caller's map does not gain the token.
    options["handle_token"] = token;
    auto reply = call(iface, method, [&](DBusMessageIter* it) {
        if (lead) lead(it);
        appendOptions(it, options);
    });
    if (!reply) return reply.error();
    auto answer = awaitResponse(path, waits);
    // With no error argument the removal is sent without waiting for the bus to reply.
    dbus_bus_remove_match(c_, rule.c_str(), nullptr);
    return answer;
}

Result<PortalBus::Answer> PortalBus::awaitResponse(const std::string& path, const Waits& waits) {
    for (;;) {
        // The queue is emptied before the stop and deadline checks, so an answer that has already
        // arrived wins over both.
        while (DBusMessage* raw = dbus_connection_pop_message(c_)) {
            Message m(raw);
            const char* at = dbus_message_get_path(raw);
            // The path is compared too, so a late Response to an earlier request is not taken for
            // this one.
            if (!dbus_message_is_signal(raw, "org.freedesktop.portal.Request", "Response") || path != (at ? at : "")) {
                if (waits.other) waits.other(raw);
                continue;
            }
            Answer a;
            DBusMessageIter it;
            // A Response without a leading number yields the default Answer, whose code 2 means
            // ended.
            if (!dbus_message_iter_init(raw, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return a;
            dbus_uint32_t code = 2;
            dbus_message_iter_get_basic(&it, &code);
            a.code = code;
            if (dbus_message_iter_next(&it)) {
                a.token = resultString(&it, "restore_token");
                a.session = resultString(&it, "session_handle");
            }
            return a;
        }
        // Asked before the deadline, so a stop is reported as a stop even when time has also run
        // out.
        if (waits.stopped && waits.stopped()) return Error(std::string(waits.stoppedText));
        if (Clock::now() >= waits.end) return Error(std::string(waits.noAnswerText));
        // Waits at most 50 ms for traffic, which sets how often stopped is asked; it returns false
        // once the connection is closed.
        if (!dbus_connection_read_write(c_, 50)) return Error(std::string(waits.endedText));
    }
}

}  // namespace orvane::wayland

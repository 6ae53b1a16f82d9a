#include "platform/wayland/portal.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <variant>

namespace orvane::wayland {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* remoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr int callTimeoutMs = 5000;  // a method call, never the dialog (that is the Response)
constexpr uint32_t keyboardAndPointer = 1 | 2;
constexpr uint32_t persistUntilRevoked = 2;

struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

using Value = std::variant<std::string, uint32_t>;
using Options = std::map<std::string, Value>;

// a{sv} of strings and unsigned numbers, the portal's options.
void appendOptions(DBusMessageIter* it, const Options& options) {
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

// The string member `key` of a Response's a{sv} results; empty when absent
// or of another type.
std::string resultString(DBusMessageIter* results, const char* key) {
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return {};
    DBusMessageIter array, entry, variant;
    dbus_message_iter_recurse(results, &array);
    for (; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&array)) {
        dbus_message_iter_recurse(&array, &entry);
        const char* k = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        dbus_message_iter_get_basic(&entry, &k);
        if (std::string_view(k) != key || !dbus_message_iter_next(&entry)) continue;
        dbus_message_iter_recurse(&entry, &variant);
        const int type = dbus_message_iter_get_arg_type(&variant);
        if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return {};
        const char* v = nullptr;
        dbus_message_iter_get_basic(&variant, &v);
        return v;
    }
    return {};
}

std::string errorText(DBusError& e) {
    std::string text = e.message ? e.message : "D-Bus error";
    dbus_error_free(&e);
    return text;
}

}  // namespace

struct RemoteDesktop::Bus {
    DBusConnection* c = nullptr;
    std::string sender;  // the unique name as a path element: ":1.42" -> "1_42"
    int requests = 0;

    ~Bus() {
        if (!c) return;
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }

    struct Answer {
        uint32_t code = 2;
        std::string token, session;
    };

    Result<Message> call(const char* iface, const char* method, const std::function<void(DBusMessageIter*)>& args,
                         const char* path = portalPath) {
        Message m(dbus_message_new_method_call(portalName, path, iface, method));
        DBusMessageIter it;
        dbus_message_iter_init_append(m.get(), &it);
        if (args) args(&it);
        DBusError e;
        dbus_error_init(&e);
        Message reply(dbus_connection_send_with_reply_and_block(c, m.get(), callTimeoutMs, &e));
        if (!reply) return Error(std::string(method) + ": " + errorText(e));
        return reply;
    }

    // A request: the call names its handle token, the portal answers with a
    // Response signal on the request's path, possibly after its dialog.
    Result<Answer> request(const char* method, const std::function<void(DBusMessageIter*)>& lead,
                           Options options, const std::function<bool()>& stopped, Clock::time_point end) {
        const std::string token = "orvane" + std::to_string(getpid()) + "_" + std::to_string(++requests);
        const std::string path = std::string(portalPath) + "/request/" + sender + "/" + token;
        const std::string rule = "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" +
                                 path + "'";
        DBusError e;
        dbus_error_init(&e);
        dbus_bus_add_match(c, rule.c_str(), &e);  // before the call: the answer may come at once
        if (dbus_error_is_set(&e)) return Error(std::string(method) + ": " + errorText(e));
        options["handle_token"] = token;
        auto reply = call(remoteDesktop, method, [&](DBusMessageIter* it) {
            if (lead) lead(it);
            appendOptions(it, options);
        });
        if (!reply) return reply.error();
        auto answer = awaitResponse(path, stopped, end);
        dbus_bus_remove_match(c, rule.c_str(), nullptr);
        return answer;
    }

    Result<Answer> awaitResponse(const std::string& path, const std::function<bool()>& stopped,
                                 Clock::time_point end) {
        for (;;) {
            while (DBusMessage* raw = dbus_connection_pop_message(c)) {
                Message m(raw);
                if (!dbus_message_is_signal(raw, "org.freedesktop.portal.Request", "Response") ||
                    path != (dbus_message_get_path(raw) ? dbus_message_get_path(raw) : ""))
                    continue;
                Answer a;
                DBusMessageIter it;
                if (!dbus_message_iter_init(raw, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32)
                    return a;
                dbus_uint32_t code = 2;
                dbus_message_iter_get_basic(&it, &code);
                a.code = code;
                if (dbus_message_iter_next(&it)) {
                    a.token = resultString(&it, "restore_token");
                    a.session = resultString(&it, "session_handle");
                }
                return a;
            }
            if (stopped && stopped()) return Error(std::string(portalStoppedMessage));
            if (Clock::now() >= end) return Error(std::string(portalNoAnswerMessage));
            if (!dbus_connection_read_write(c, 50)) return Error(std::string(portalEndedMessage));
        }
    }
};

namespace {

Result<std::unique_ptr<RemoteDesktop::Bus>> connectBus() {
    DBusError e;
    dbus_error_init(&e);
    auto bus = std::make_unique<RemoteDesktop::Bus>();
    bus->c = dbus_bus_get_private(DBUS_BUS_SESSION, &e);
    if (!bus->c) return Error(std::string(noPortalMessage) + " (" + errorText(e) + ")");
    dbus_connection_set_exit_on_disconnect(bus->c, FALSE);
    std::string name = dbus_bus_get_unique_name(bus->c);
    for (char& ch : name) ch = ch == '.' ? '_' : ch;
    bus->sender = name.substr(1);
    return bus;
}

Status refusal(uint32_t code) {
    if (code == 0) return std::nullopt;
    return Error(std::string(code == 1 ? portalRefusedMessage : portalEndedMessage));
}

}  // namespace

Result<std::unique_ptr<RemoteDesktop>> RemoteDesktop::start(const std::string& restoreToken,
                                                             const std::function<bool()>& stopped,
                                                             std::chrono::milliseconds within) {
    const auto end = Clock::now() + within;
    auto bus = connectBus();
    if (!bus) return bus.error();
    Bus& b = **bus;
    auto created = b.request("CreateSession", nullptr, {{"session_handle_token", "orvane"}}, stopped, end);
    if (!created) {
        // No portal, or none with this interface, answers the call itself.
        if (created.error().message().rfind("CreateSession: ", 0) == 0)
            return Error(std::string(noPortalMessage) + " (" + created.error().message() + ")");
        return created.error();
    }
    if (auto err = refusal(created->code)) return *err;
    const std::string session = created->session;
    const char* sessionPath = session.c_str();
    auto onSession = [&](DBusMessageIter* it) { dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, &sessionPath); };
    std::unique_ptr<RemoteDesktop> rd(new RemoteDesktop(std::move(*bus), session, {}));
    Options select = {{"types", keyboardAndPointer}, {"persist_mode", persistUntilRevoked}};
    if (!restoreToken.empty()) select["restore_token"] = restoreToken;
    auto selected = rd->bus_->request("SelectDevices", onSession, select, stopped, end);
    if (!selected) return selected.error();
    if (auto err = refusal(selected->code)) return *err;
    const char* noParent = "";
    auto started = rd->bus_->request(
        "Start",
        [&](DBusMessageIter* it) {
            onSession(it);
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &noParent);
        },
        {}, stopped, end);
    if (!started) return started.error();
    if (auto err = refusal(started->code)) return *err;
    rd->token_ = started->token;
    return rd;
}

RemoteDesktop::RemoteDesktop(std::unique_ptr<Bus> bus, std::string session, std::string token)
    : bus_(std::move(bus)), session_(std::move(session)), token_(std::move(token)) {}

RemoteDesktop::~RemoteDesktop() {
    if (session_.empty()) return;
    (void)bus_->call("org.freedesktop.portal.Session", "Close", nullptr, session_.c_str());
}

Result<posix::UniqueFd> RemoteDesktop::connectToEis() {
    const char* sessionPath = session_.c_str();
    auto reply = bus_->call(remoteDesktop, "ConnectToEIS", [&](DBusMessageIter* it) {
        dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, &sessionPath);
        appendOptions(it, {});
    });
    if (!reply) return Error(std::string(portalEndedMessage) + " (" + reply.error().message() + ")");
    DBusError e;
    dbus_error_init(&e);
    int fd = -1;
    if (!dbus_message_get_args(reply->get(), &e, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID))
        return Error(std::string(portalEndedMessage) + " (" + errorText(e) + ")");
    return posix::UniqueFd(fd);
}

}  // namespace orvane::wayland

/*
 * Opens a remote input session through three portal requests in a fixed order: CreateSession,
 * SelectDevices, Start. Each answer passes two checks, one for a failed exchange and one for a
 * code other than 0, and the first failure ends the start. The session path from the first answer
 * goes into both later requests and into connectToEis(), which fetches the input descriptor once
 * the session has started.
 */
#include "platform/wayland/portal.h"

#include <dbus/dbus.h>

#include <cstdint>

#include "platform/wayland/portal_bus.h"

namespace orvane::wayland {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* remoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr uint32_t keyboardAndPointer = 1 | 2;
constexpr uint32_t persistUntilRevoked = 2;

// Turns a Response code into a status: 0 is no error, 1 the user's refusal, and anything else,
// including the default 2 of an unreadable answer, the ended message.
Status refusal(uint32_t code) {
    if (code == 0) return std::nullopt;
    return Error(std::string(code == 1 ? portalRefusedMessage : portalEndedMessage));
}

}  // namespace

Result<std::unique_ptr<RemoteDesktop>> RemoteDesktop::start(const std::string& restoreToken,
                                                             const std::function<bool()>& stopped,
                                                             std::chrono::milliseconds within) {
    // One deadline covers all three requests, so time spent on an early one is taken from the
    // later ones.
    const auto end = Clock::now() + within;
    auto bus = PortalBus::connect(noPortalMessage);
    if (!bus) return bus.error();
    const PortalBus::Waits waits{stopped, end, portalStoppedMessage, portalNoAnswerMessage, portalEndedMessage, {}};
    auto created =
        (*bus)->request(remoteDesktop, "CreateSession", nullptr, {{"session_handle_token", "orvane"}}, waits);
    // call() puts the method name before its errors, so this prefix separates a failed call from a
    // stopped or expired wait, whose text is returned unchanged.
    if (!created) {
        // No portal, or none with this interface, answers the call itself.
        if (created.error().message().rfind("CreateSession: ", 0) == 0)
            return Error(std::string(noPortalMessage) + " (" + created.error().message() + ")");
        return created.error();
    }
    if (auto err = refusal(created->code)) return *err;
    const std::string session = created->session;
    const char* sessionPath = session.c_str();
    // libdbus wants the address of the char pointer, so sessionPath and the string it points into
    // must live until the last request is built.
    auto onSession = [&](DBusMessageIter* it) { dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, &sessionPath); };
    // From here rd owns the bus and the session, so any early return below also closes the session
    // through the destructor.
    std::unique_ptr<RemoteDesktop> rd(new RemoteDesktop(std::move(*bus), session, {}));
    PortalOptions select = {{"types", keyboardAndPointer}, {"persist_mode", persistUntilRevoked}};
    if (!restoreToken.empty()) select["restore_token"] = restoreToken;
    auto selected = rd->bus_->request(remoteDesktop, "SelectDevices", onSession, select, waits);
    if (!selected) return selected.error();
    if (auto err = refusal(selected->code)) return *err;
    const char* noParent = "";
    // Start takes the session, the parent window and then the options; request() appends the
    // options after these two.
    auto started = rd->bus_->request(
        remoteDesktop, "Start",
        [&](DBusMessageIter* it) {
            onSession(it);
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &noParent);
        },
        {}, waits);
    if (!started) return started.error();
    if (auto err = refusal(started->code)) return *err;
    rd->token_ = started->token;
    return rd;
}

RemoteDesktop::RemoteDesktop(std::unique_ptr<PortalBus> bus, std::string session, std::string token)
    : bus_(std::move(bus)), session_(std::move(session)), token_(std::move(token)) {}

RemoteDesktop::~RemoteDesktop() {
    if (session_.empty()) return;
    (void)bus_->call("org.freedesktop.portal.Session", "Close", nullptr, session_.c_str());
}

Result<posix::UniqueFd> RemoteDesktop::connectToEis() {
    const char* sessionPath = session_.c_str();
    // A plain call() is enough here, as the descriptor comes in the method's reply and not in a
    // Response signal.
    auto reply = bus_->call(remoteDesktop, "ConnectToEIS", [&](DBusMessageIter* it) {
        dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, &sessionPath);
        appendOptions(it, {});
    });
    if (!reply) return Error(std::string(portalEndedMessage) + " (" + reply.error().message() + ")");
    DBusError e;
    dbus_error_init(&e);
    // dbus_message_get_args hands out a duplicate of the descriptor, which the caller must close;
    // UniqueFd takes that over, and freeing the reply leaves it open.
    int fd = -1;
    if (!dbus_message_get_args(reply->get(), &e, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID))
        return Error(std::string(portalEndedMessage) + " (" + errorText(e) + ")");
    return posix::UniqueFd(fd);
}

}  // namespace orvane::wayland

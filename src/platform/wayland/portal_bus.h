#pragma once
// A private connection to the session bus for the desktop portals
// (org.freedesktop.portal.*): method calls, and requests whose answer comes
// as a Request.Response signal, possibly after a dialog. One thread at a time.
#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "core/result.h"

namespace orvane::wayland {

inline constexpr const char* portalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* portalPath = "/org/freedesktop/portal/desktop";

struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

using PortalValue = std::variant<std::string, uint32_t>;
using PortalOptions = std::map<std::string, PortalValue>;

// a{sv} of strings and unsigned numbers, the portals' options.
void appendOptions(DBusMessageIter* it, const PortalOptions& options);
// The string member `key` of an a{sv}; empty when absent or of another type.
std::string resultString(DBusMessageIter* results, const char* key);
// The error's text; frees it.
std::string errorText(DBusError& e);

class PortalBus {
public:
    using Clock = std::chrono::steady_clock;
    using Args = std::function<void(DBusMessageIter*)>;
    // A request's answer: 0 granted, 1 refused by the user, 2 ended otherwise;
    // and the string members the portals hand back.
    struct Answer {
        uint32_t code = 2;
        std::string token, session;
    };
    // Where the bus cannot be had: `noBus` with the bus's reason after it.
    static Result<std::unique_ptr<PortalBus>> connect(std::string_view noBus);
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    DBusConnection* connection() const { return c_; }
    // A method call on the portal; the error starts with "<method>: ".
    Result<Message> call(const char* iface, const char* method, const Args& args, const char* path = portalPath);
    // A request: the call names its handle token and the answer is awaited.
    // `stopped` is asked every 50 ms and ends the wait (`stoppedText`);
    // past `end` the wait ends with `noAnswerText`; a bus that went away,
    // with `endedText`. Other messages that arrive meanwhile go to `other`.
    struct Waits {
        std::function<bool()> stopped;
        Clock::time_point end;
        std::string_view stoppedText, noAnswerText, endedText;
        std::function<void(DBusMessage*)> other;
    };
    Result<Answer> request(const char* iface, const char* method, const Args& lead, PortalOptions options,
                           const Waits& waits);

private:
    PortalBus() = default;
    Result<Answer> awaitResponse(const std::string& path, const Waits& waits);

    DBusConnection* c_ = nullptr;
    std::string sender_;  // the unique name as a path element: ":1.42" -> "1_42"
    int requests_ = 0;
};

}  // namespace orvane::wayland

#pragma once
// The GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts): the
// desktop's own shortcuts for the agent's keys, on KDE and on GNOME from 48.
// One session for the agent's life. Its handle token is always "orvane", by
// which the desktop knows the agent again at its next start and keeps the
// triggers the user changed in its own settings, so nothing is kept on disk.
// A thread of its own owns the bus connection: it binds what bind() asks and
// hands each shortcut the desktop activates to `onPress`.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct DBusMessage;

namespace orvane::wayland {

class PortalBus;

inline constexpr std::string_view shortcutsPendingText = "데스크톱에 단축키를 등록하는 중이에요";
inline constexpr std::string_view shortcutsRefusedText =
    "데스크톱이 단축키 등록을 받아 주지 않았어요. 데스크톱의 키보드 설정에서 orvane --stop을 단축키로 지정해 주세요";
inline constexpr std::string_view shortcutsFailedText = "데스크톱에 단축키를 등록하지 못했어요: ";

class GlobalShortcuts {
public:
    struct Shortcut {
        std::string id;           // the agent's name for it, handed back on activation
        std::string description;  // what the desktop's settings show
        std::string trigger;      // the preferred keys ("CTRL+F8", XDG shortcut form); "" for none
        bool operator==(const Shortcut&) const = default;
    };
    using Press = std::function<void(const std::string& id)>;

    // Null where the session bus has no GlobalShortcuts portal, or the
    // portal makes no session within `within`.
    static std::unique_ptr<GlobalShortcuts> open(Press onPress, std::chrono::milliseconds within);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // Any thread: the whole set to bind, in place of the last one asked.
    void bind(std::vector<Shortcut> all);
    // Any thread: "" once the last set asked is bound, else why it is not (yet).
    std::string unbound() const;

private:
    GlobalShortcuts(std::unique_ptr<PortalBus> bus, std::string session, Press onPress);
    void run();
    void bindNow(const std::vector<Shortcut>& all);
    void handle(DBusMessage* m);

    std::unique_ptr<PortalBus> bus_;
    std::string session_;
    Press onPress_;
    mutable std::mutex m_;
    std::optional<std::vector<Shortcut>> asked_;  // not yet handed to the portal
    std::string unbound_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace orvane::wayland

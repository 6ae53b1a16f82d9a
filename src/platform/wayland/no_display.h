/*
 * Queues posted messages for one UI loop and gives the remaining platform roles mostly refusal
 * texts or inert results. post() appends under the mutex and then writes the eventfd; run() takes
 * the whole queue at once, hands out its messages with the mutex free, and sleeps only after
 * finding the queue empty again. bindUiThread() has to come before the first post() that matters,
 * since earlier messages are dropped.
 */
#pragma once
// The UI roles on a Wayland session without XWayland (no DISPLAY): the agent
// still runs its loop, serves the page and plays; what needs an X server says
// why it cannot be had. The loop sleeps in poll() on an eventfd that post()
// writes to.
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/hooks.h"
#include "platform/hotkeys.h"
#include "platform/loop.h"
#include "platform/posix/unique_fd.h"
#include "platform/windows.h"

namespace orvane::wayland {

inline constexpr std::string_view noRecordingText =
    "Wayland는 다른 프로그램의 입력을 보여 주지 않아 녹화할 수 없어요. 녹화는 X11 세션에서 해 주세요";
inline constexpr std::string_view noWindowsText =
    "XWayland가 없어 화면 위에 좌표 배치 창을 띄울 수 없어요";
inline constexpr std::string_view noGlobalKeysText =
    "XWayland가 없어 전역 단축키를 쓸 수 없어요. 데스크톱의 키보드 설정에서 orvane --stop을 단축키로 지정해 주세요";

class NoDisplay final : public platform::Mailbox,
                        public platform::MessageLoop,
                        public platform::Hotkeys,
                        public platform::Hooks,
                        public platform::Windows {
public:
    NoDisplay();
    // False when eventfd() gave no descriptor, in which case post() has nothing to wake run()
    // with.
    bool ready() const { return static_cast<bool>(wake_); }

    void post(uint32_t message, uint64_t wParam = 0) override;
    void bindUiThread() override;
    // Returns once onMessage returns false; messages left in the batch already taken are then
    // discarded.
    void run(const std::function<bool(uint32_t, uint64_t)>& onMessage) override;

    Status registerHotkey(uint64_t, uint32_t, uint16_t) override;
    void unregisterHotkey(uint64_t) override {}
    Status registerOverlayKeys() override;
    void unregisterOverlayKeys() override {}
    std::string unheard() const override { return std::string(noGlobalKeysText); }

    void setInputSink(platform::InputSink*) override {}
    platform::HookInstall installMouseHook() override { return {false, std::string(noRecordingText)}; }
    platform::HookInstall installKeyboardHook() override { return {false, std::string(noRecordingText)}; }
    void removeMouseHook() override {}
    void removeKeyboardHook() override {}

    Status prepareWindows(platform::WindowSink*) override;
    // Returns 0 for every kind and size, since no window is made; prepareWindows() is what reports
    // the reason.
    platform::WindowHandle createWindow(platform::WindowKind, const std::string&, int32_t, int32_t, int32_t,
                                        int32_t) override {
        return 0;
    }
    void destroyWindow(platform::WindowHandle) override {}
    void invalidate(platform::WindowHandle) override {}
    void setForeground(platform::WindowHandle) override {}
    void setCapture(platform::WindowHandle) override {}
    void releaseCapture() override {}
    void paint(platform::WindowHandle, const platform::Shapes&) override {}
    std::optional<platform::ScreenPoint> pointerPosition() override { return std::nullopt; }
    Result<uint32_t> readPixelBeneath(platform::WindowHandle, int32_t, int32_t) override;

private:
    posix::UniqueFd wake_;
    // Guards bound_ and posted_. run() releases it before calling onMessage, so a handler may
    // itself call post().
    std::mutex m_;
    bool bound_ = false;
    std::deque<std::pair<uint32_t, uint64_t>> posted_;
};

}  // namespace orvane::wayland

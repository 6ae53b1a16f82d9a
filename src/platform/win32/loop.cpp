// Thread messages through PostThreadMessageW, handled by GetMessageW's loop;
// window messages dispatched to their window procedures on the way.
#include "platform/win32/loop.h"

#include "platform/hotkeys.h"

namespace orvane::win32 {

namespace {

bool isAgentThreadMessage(UINT msg) {
    return msg == WM_HOTKEY || (msg >= platform::msgStartRecord && msg <= platform::msgLastAgentMessage);
}

}  // namespace

void Loop::bindUiThread() {
    // The queue must exist before the id is published: a post to a thread
    // without a queue is lost.
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    uiThreadId_.store(GetCurrentThreadId());
}

void Loop::post(uint32_t message, uint64_t wParam) {
    const DWORD thread = uiThreadId_.load();
    if (thread == 0) return;
    PostThreadMessageW(thread, message, static_cast<WPARAM>(wParam), 0);
}

void Loop::run(const std::function<bool(uint32_t, uint64_t)>& onMessage) {
    MSG msg{};
    for (;;) {
        // GetMessageW answers -1 on failure: anything but a message ends the loop.
        if (static_cast<int32_t>(GetMessageW(&msg, nullptr, 0, 0)) <= 0) return;
        if (msg.hwnd == nullptr && isAgentThreadMessage(msg.message)) {
            if (!onMessage(msg.message, static_cast<uint64_t>(msg.wParam))) return;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace orvane::win32

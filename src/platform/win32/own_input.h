#pragma once
// Which injected input is the agent's own. Every event the agent sends
// through SendInput carries this process's tag in dwExtraInfo; the hooks
// count an injected event as the agent's only when it comes back with the
// tag. Other programs' SendInput (a VNC server, a key remapper, a remote
// desktop helper) is the user's: it records, and the play key it presses
// stops a run.
#include <windows.h>

#include <cstdint>

namespace orvane::win32 {

static_assert(sizeof(ULONG_PTR) == 8, "the tag holds a word and the process id");

// "ORVN" above the process id: another program's dwExtraInfo (0 for most,
// a pointer or a small counter for others) matches it only on purpose, and
// a second agent's tag is not this one's.
constexpr ULONG_PTR ownInputTagOf(DWORD processId) { return (ULONG_PTR{0x4F52564E} << 32) | processId; }

// This process's tag, fixed before main.
inline const ULONG_PTR ownInputTag = ownInputTagOf(GetCurrentProcessId());

// The flags a hook reports: the injected bits kept only for the agent's own
// events, so the agent's logic, which skips what is flagged injected, hears
// everything else as the user's. A copy and a compare, for the hook path.
constexpr uint32_t userFlags(uint32_t flags, uint32_t injectedBits, ULONG_PTR extraInfo, ULONG_PTR tag) {
    return extraInfo == tag ? flags : flags & ~injectedBits;
}

inline uint32_t keyFlagsSeen(const KBDLLHOOKSTRUCT& data) {
    return userFlags(data.flags, LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED, data.dwExtraInfo, ownInputTag);
}

inline uint32_t mouseFlagsSeen(const MSLLHOOKSTRUCT& data) {
    return userFlags(data.flags, LLMHF_INJECTED | LLMHF_LOWER_IL_INJECTED, data.dwExtraInfo, ownInputTag);
}

}  // namespace orvane::win32

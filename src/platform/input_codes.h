#pragma once
// The Windows numbers that the seam's records carry, named once. Every backend
// speaks them: the Windows backend passes the system's own values through (and
// checks these against <windows.h> at compile time), the others translate into
// them. The names differ from the system's macros so that this header and
// <windows.h> can meet in one file.
#include <cstdint>

namespace orvane::platform {

// Window and hook message numbers (WM_*).
namespace wm {
inline constexpr uint32_t Paint = 0x000F;
inline constexpr uint32_t Close = 0x0010;
inline constexpr uint32_t KeyDown = 0x0100;
inline constexpr uint32_t KeyUp = 0x0101;
inline constexpr uint32_t Char = 0x0102;
inline constexpr uint32_t SysKeyDown = 0x0104;
inline constexpr uint32_t SysKeyUp = 0x0105;
inline constexpr uint32_t MouseMove = 0x0200;
inline constexpr uint32_t LButtonDown = 0x0201;
inline constexpr uint32_t LButtonUp = 0x0202;
inline constexpr uint32_t LButtonDblClk = 0x0203;
inline constexpr uint32_t RButtonDown = 0x0204;
inline constexpr uint32_t RButtonUp = 0x0205;
inline constexpr uint32_t RButtonDblClk = 0x0206;
inline constexpr uint32_t MButtonDown = 0x0207;
inline constexpr uint32_t MButtonUp = 0x0208;
inline constexpr uint32_t MButtonDblClk = 0x0209;
inline constexpr uint32_t MouseWheel = 0x020A;
inline constexpr uint32_t XButtonDown = 0x020B;
inline constexpr uint32_t XButtonUp = 0x020C;
inline constexpr uint32_t MouseHWheel = 0x020E;
inline constexpr uint32_t CaptureChanged = 0x0215;
inline constexpr uint32_t Hotkey = 0x0312;
}  // namespace wm

// Virtual-key codes (VK_*) the agent itself looks at.
namespace vk {
inline constexpr uint16_t Tab = 0x09;
inline constexpr uint16_t Return = 0x0D;
inline constexpr uint16_t Escape = 0x1B;
inline constexpr uint16_t C = 0x43;  // letter keys are their upper-case ASCII codes
inline constexpr uint16_t W = 0x57;
inline constexpr uint16_t F8 = 0x77;
inline constexpr uint16_t F10 = 0x79;
inline constexpr uint16_t Shift = 0x10, Control = 0x11, Menu = 0x12;
inline constexpr uint16_t LShift = 0xA0, RShift = 0xA1;
inline constexpr uint16_t LControl = 0xA2, RControl = 0xA3;
inline constexpr uint16_t LMenu = 0xA4, RMenu = 0xA5;
inline constexpr uint16_t LWin = 0x5B, RWin = 0x5C;
inline constexpr uint16_t Packet = 0xE7;  // a typed character (KEYEVENTF_UNICODE) as hooks see it
}  // namespace vk

// Mouse-button state in the wParam of mouse window messages (MK_*).
namespace mk {
inline constexpr uint32_t LButton = 0x0001;
inline constexpr uint32_t RButton = 0x0002;
inline constexpr uint32_t Shift = 0x0004;
inline constexpr uint32_t Control = 0x0008;
inline constexpr uint32_t MButton = 0x0010;
}  // namespace mk

// Flags of injected mouse input (MOUSEEVENTF_*).
namespace mouseflag {
inline constexpr uint32_t LeftDown = 0x0002;
inline constexpr uint32_t LeftUp = 0x0004;
inline constexpr uint32_t RightDown = 0x0008;
inline constexpr uint32_t RightUp = 0x0010;
inline constexpr uint32_t MiddleDown = 0x0020;
inline constexpr uint32_t MiddleUp = 0x0040;
inline constexpr uint32_t Wheel = 0x0800;
}  // namespace mouseflag

// Flags of low-level hook records (LLKHF_* / LLMHF_*).
namespace hookflag {
inline constexpr uint32_t KeyInjected = 0x10;
inline constexpr uint32_t MouseInjected = 0x01;
inline constexpr uint32_t MouseLowerIntegrityInjected = 0x02;
inline constexpr uint32_t MouseAnyInjected = MouseInjected | MouseLowerIntegrityInjected;
}  // namespace hookflag

// Modifier bits of a global key (RegisterHotKey's MOD_*).
namespace hotkeymod {
inline constexpr uint32_t Alt = 0x1;
inline constexpr uint32_t Control = 0x2;
inline constexpr uint32_t Shift = 0x4;
inline constexpr uint32_t Win = 0x8;
}  // namespace hotkeymod

}  // namespace orvane::platform

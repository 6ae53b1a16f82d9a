// The seam's Windows numbers are the system's own: checked here once, so the
// Windows backend can pass hook records, window messages and SendInput flags
// through unchanged.
#include <windows.h>

#include "platform/input_codes.h"

namespace orvane::platform {

// A mismatch stops the build and costs nothing at run time. Only the names listed here are
// checked, so a new constant needs its own assert.
static_assert(wm::Paint == WM_PAINT && wm::Close == WM_CLOSE);
static_assert(wm::KeyDown == WM_KEYDOWN && wm::KeyUp == WM_KEYUP && wm::Char == WM_CHAR);
// Windows sends these in place of the plain pair for keys pressed with Alt held, and for F10.
static_assert(wm::SysKeyDown == WM_SYSKEYDOWN && wm::SysKeyUp == WM_SYSKEYUP);
// Wheel messages carry screen coordinates, other mouse messages client ones; postWindowInput picks
// the conversion by these numbers.
static_assert(wm::MouseMove == WM_MOUSEMOVE && wm::MouseWheel == WM_MOUSEWHEEL &&
              wm::MouseHWheel == WM_MOUSEHWHEEL);
static_assert(wm::LButtonDown == WM_LBUTTONDOWN && wm::LButtonUp == WM_LBUTTONUP &&
              wm::LButtonDblClk == WM_LBUTTONDBLCLK);
static_assert(wm::RButtonDown == WM_RBUTTONDOWN && wm::RButtonUp == WM_RBUTTONUP &&
              wm::RButtonDblClk == WM_RBUTTONDBLCLK);
static_assert(wm::MButtonDown == WM_MBUTTONDOWN && wm::MButtonUp == WM_MBUTTONUP &&
              wm::MButtonDblClk == WM_MBUTTONDBLCLK);
static_assert(wm::XButtonDown == WM_XBUTTONDOWN && wm::XButtonUp == WM_XBUTTONUP);
// Loop::run hands WM_HOTKEY to its callback under the system's number.
static_assert(wm::CaptureChanged == WM_CAPTURECHANGED && wm::Hotkey == WM_HOTKEY);

static_assert(vk::Return == VK_RETURN && vk::Escape == VK_ESCAPE && vk::Tab == VK_TAB);
static_assert(vk::Packet == VK_PACKET);
static_assert(vk::F8 == VK_F8 && vk::F10 == VK_F10);
// Low-level keyboard hooks report the left and right codes below, while key messages carry these
// side-neutral ones.
static_assert(vk::Shift == VK_SHIFT && vk::Control == VK_CONTROL && vk::Menu == VK_MENU);
static_assert(vk::LShift == VK_LSHIFT && vk::RShift == VK_RSHIFT);
static_assert(vk::LControl == VK_LCONTROL && vk::RControl == VK_RCONTROL);
static_assert(vk::LMenu == VK_LMENU && vk::RMenu == VK_RMENU);
static_assert(vk::LWin == VK_LWIN && vk::RWin == VK_RWIN);

// Bits of a mouse message's wParam, combined with OR: Control with the left button is 0x0008 |
// 0x0001 = 0x0009.
static_assert(mk::LButton == MK_LBUTTON && mk::RButton == MK_RBUTTON && mk::Shift == MK_SHIFT &&
              mk::Control == MK_CONTROL && mk::MButton == MK_MBUTTON);

static_assert(mouseflag::LeftDown == MOUSEEVENTF_LEFTDOWN && mouseflag::LeftUp == MOUSEEVENTF_LEFTUP);
static_assert(mouseflag::RightDown == MOUSEEVENTF_RIGHTDOWN &&
              mouseflag::RightUp == MOUSEEVENTF_RIGHTUP);
static_assert(mouseflag::MiddleDown == MOUSEEVENTF_MIDDLEDOWN &&
              mouseflag::MiddleUp == MOUSEEVENTF_MIDDLEUP);
static_assert(mouseflag::Wheel == MOUSEEVENTF_WHEEL);

// Not interchangeable with the sets above: Control is 0x0002 here, 0x0008 in mk and 0x11 in vk.
static_assert(hotkeymod::Alt == MOD_ALT && hotkeymod::Control == MOD_CONTROL &&
              hotkeymod::Shift == MOD_SHIFT && hotkeymod::Win == MOD_WIN);

static_assert(hookflag::KeyInjected == LLKHF_INJECTED);
// The mouse's injected bit is 0x01, the keyboard's 0x10; in a keyboard record 0x01 marks an
// extended key.
static_assert(hookflag::MouseInjected == LLMHF_INJECTED &&
              hookflag::MouseLowerIntegrityInjected == LLMHF_LOWER_IL_INJECTED);

}  // namespace orvane::platform

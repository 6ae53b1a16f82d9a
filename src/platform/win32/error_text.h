#pragma once
// Texts of failed Windows calls, and the UTF-8 <-> UTF-16 conversions that
// every call with a name or a message needs.
#include <string>
#include <string_view>

namespace orvane::win32 {

// The system's message for `code`: US English where the system has it, else
// the default language; trailing line breaks removed; "winapi error #N" when
// the system has no text at all.
std::string ErrorText(unsigned long code);

// ErrorText(GetLastError()); call it before anything else can change the code.
std::string LastErrorText();

// Malformed input becomes U+FFFD; neither conversion fails.
std::string Utf8(std::wstring_view wide);
std::wstring Wide(std::string_view utf8);

}  // namespace orvane::win32

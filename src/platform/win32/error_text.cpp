/*
 * Fetches the system's UTF-16 message for an error code and converts it to UTF-8. Each conversion
 * calls the API twice, first to learn the length and then to fill a string of that size.
 */
#include "platform/win32/error_text.h"

#include <windows.h>

namespace orvane::win32 {
namespace {

constexpr DWORD kUsEnglish = 0x409;

std::wstring SystemMessage(DWORD code, DWORD language) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system wants the address of the pointer, hence the cast, and
    // LocalFree must release the result. IGNORE_INSERTS leaves placeholders such as %1 alone, as
    // there are no arguments for them.
    DWORD len = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                   FORMAT_MESSAGE_ALLOCATE_BUFFER,
                               nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0,
                               nullptr);
    std::wstring text;
    if (len != 0 && buffer) text.assign(buffer, len);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
    return text;
}

}  // namespace

std::string ErrorText(unsigned long code) {
    std::wstring text = SystemMessage(code, kUsEnglish);
    if (text.empty()) text = SystemMessage(code, 0);
    if (text.empty()) return "winapi error #" + std::to_string(code);
    return Utf8(text);
}

std::string LastErrorText() { return ErrorText(GetLastError()); }

std::string Utf8(std::wstring_view wide) {
    // The API treats a length of zero as an error, so empty input is answered here.
    if (wide.empty()) return {};
    // With an explicit length no terminating null is counted: a single U+00E9 gives n = 2.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace orvane::win32

#pragma once
#include <string>
#include <string_view>

namespace orvane::text {

// "%q": the text in double quotes, with backslash escapes for quotes,
// backslashes and every character that is not printable. Invalid UTF-8 bytes
// are written as \x escapes, so the result is always valid UTF-8.
std::string Quote(std::string_view s);

// Unicode white space as the name rule understands it.
bool IsUnicodeSpace(char32_t c);

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD with
// `valid` false for a malformed sequence (advancing by one byte).
char32_t DecodeUtf8(std::string_view s, size_t& i, bool& valid);

// Trims Unicode white space at both ends (works on code points).
std::string_view TrimUnicodeSpace(std::string_view s);

// Simple case folding for ASCII letters and the common Latin/Greek/Cyrillic
// ranges; enough for comparing JSON keys and host names without regard to case.
bool EqualFold(std::string_view a, std::string_view b);

// ASCII letters only, every other byte as it is: for HTTP header names and
// tokens, where a Kelvin sign is not a "k".
bool EqualAsciiFold(std::string_view a, std::string_view b);

}  // namespace orvane::text

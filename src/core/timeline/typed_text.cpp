#include "core/timeline/typed_text.h"

#include "core/text/format.h"

namespace orvane::timeline {
namespace {

// C0, DEL and C1. A line break and a tab are typed as Enter and Tab; every
// other control character has no key and no glyph, and a carriage return
// would type a second Enter.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

Status CheckTypedText(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        bool valid = false;
        const char32_t c = text::DecodeUtf8(text, i, valid);
        if (!valid) return Error("입력할 글자의 UTF-8 인코딩 오류");
        if (++count > MaxTypedChars) return Error("최대 10,000자까지만 입력할 수 있습니다");
        if (IsControl(c) && c != U'\n' && c != U'\t')
            return Error("입력할 수 없는 제어 문자 (" + std::to_string(count) + "번째 글자)");
    }
    return std::nullopt;
}

std::u32string TypedChars(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool valid = false;
        out += text::DecodeUtf8(text, i, valid);
    }
    return out;
}

size_t TypedCharCount(std::string_view text) {
    size_t count = 0;
    for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;  // every byte but a continuation
    return count;
}

}  // namespace orvane::timeline

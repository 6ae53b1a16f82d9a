/*
 * Checks that PNG encoding and decoding return the same pixels, that damaged or oversized files
 * are refused with the right message, and that base64 text has one accepted spelling. Good files
 * come from the encoder; broken ones are cut, altered or extended copies, or headers assembled by
 * hand with a correct checksum. That checksum matters, because a wrong one would be a second
 * reason to refuse the file.
 */
#include "core/vision/png.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text/base64.h"

namespace orvane::vision {
namespace {

// The colour bytes depend on x, on y and on both, so swapped rows, columns or channels change the
// result. Values wrap at 256: x = 40 gives 280, stored as 24.
Image Pattern(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = im.row(y) + x * 4;
            p[0] = static_cast<uint8_t>(x * 7), p[1] = static_cast<uint8_t>(y * 5), p[2] = static_cast<uint8_t>(x ^ y),
            p[3] = 255;
        }
    return im;
}

std::string Png(int w, int h) { return EncodePng(Pattern(w, h).view()).value(); }

// The CRC-32 that PNG chunks use, computed bit by bit: it starts from all ones, shifts right and
// inverts the result.
uint32_t Crc(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        // 0u - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

std::string BigEndian(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG whose header says w x h, its checksum right, and nothing after it.
std::string HeaderOnly(uint32_t w, uint32_t h) {
    // The explicit length 5 is needed because the zero bytes would end a plain C string. Width,
    // height and these bytes make 4 + 4 + 5 = 13, the length written in front; the checksum covers
    // the type and data but not that length.
    const std::string body = "IHDR" + BigEndian(w) + BigEndian(h) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian(13) + body + BigEndian(Crc(body));
}

TEST(Png, WhatIsWrittenReadsBackPixelForPixel) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{64, 48}, std::pair{MaxPictureSide, 3}}) {
        const Image im = Pattern(w, h);
        auto back = DecodePng(EncodePng(im.view()).value());
        ASSERT_TRUE(back.ok()) << back.error().message();
        EXPECT_EQ(back.value().Width, w);
        EXPECT_EQ(back.value().Height, h);
        EXPECT_EQ(back.value().Pixels, im.Pixels);
    }
}

TEST(Png, DamagedOrOversizedPicturesAreRefusedWithTheReason) {
    const std::string good = Png(40, 30);
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x40;
    const std::string tooBig = "그림이 너무 커요 (최대 512×512 픽셀)";
    const std::string unreadable = "그림을 읽을 수 없어요 (PNG가 아니거나 손상된 파일이에요)";
    // The two bare headers differ only in size and get different messages, so the claimed size is
    // judged before missing pixel data is. At 4 bytes a pixel, 100000 x 100000 would need 40 GB.
    // The last row is a good picture with zeros appended, refused for its file size.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", unreadable},
        {"not a PNG", "GIF89a......", unreadable},
        {"cut short", good.substr(0, good.size() / 2), unreadable},
        {"a byte changed", flipped, unreadable},
        {"only a header", HeaderOnly(10, 10), unreadable},
        {"one pixel too wide", Png(MaxPictureSide + 1, 2), tooBig},
        {"one pixel too high", Png(2, MaxPictureSide + 1), tooBig},
        {"a header claiming 100000 x 100000", HeaderOnly(100000, 100000), tooBig},
        {"a file over 128 KB", good + std::string(MaxPictureBytes, '\0'), "그림 파일이 너무 커요 (최대 128KB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = DecodePng(c.bytes);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), c.message);
    }
    // Both sides at the limit still pass, which also means this pattern compresses to no more than
    // the file limit.
    EXPECT_TRUE(DecodePng(Png(MaxPictureSide, MaxPictureSide)).ok());
}

TEST(Base64, ReadsOnlyWhatItWrites) {
    for (std::string bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\x00\x80"}) {
        const std::string text = text::Base64Encode(bytes);
        EXPECT_EQ(text::Base64Decode(text), bytes) << text;
    }
    EXPECT_EQ(text::Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(text::Base64Encode("fo"), "Zm8=");
    // "Zh==" and "Zm9=" carry set bits that padding should leave at zero; a lenient decoder would
    // read them as "f" and "fo". Refusing them, along with spaces, line ends and "-", keeps one
    // text for one value.
    for (const char* bad : {"Zg=", "Zg==\n", " Zg==", "Z===", "Zh==", "Zm9=", "Zm9v====", "Zg==Zg==", "Zm-v",
                            "data:image/png;base64,Zm9v", "Zm9v\r\n"})
        EXPECT_EQ(text::Base64Decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace orvane::vision

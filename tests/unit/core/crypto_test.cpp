/*
 * Checks hashing, hex text and random bytes through their public functions. The digest tests pass
 * the hash through Hex, so a fault in either one can fail them.
 */
#include "core/crypto.h"

#include <gtest/gtest.h>

namespace orvane::crypto {
namespace {

std::string HexDigest(std::string_view s) {
    auto d = Sha256(s);
    return Hex(d.data(), d.size());
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(HexDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HexDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes fill exactly 15625 blocks of 64, so the padding needs a block of its own.
    EXPECT_EQ(HexDigest(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Hex, LowerCaseHighNibbleFirst) {
    // 0x0f must give "0f": leading zeros are kept, two digits a byte.
    const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(Hex(bytes, sizeof bytes), "000fa0ff");
    EXPECT_EQ(Hex(bytes, 0), "");
}

TEST(RandomBytes, FillsTheBuffer) {
    uint8_t a[32] = {}, b[32] = {};
    ASSERT_FALSE(RandomBytes(a, sizeof a));
    ASSERT_FALSE(RandomBytes(b, sizeof b));
    // Two draws of 256 bits are equal with negligible probability.
    EXPECT_NE(Hex(a, sizeof a), Hex(b, sizeof b));
    EXPECT_FALSE(RandomBytes(a, 0));
}

}  // namespace
}  // namespace orvane::crypto

// The agent's own XTest input in flight: what the injector noted is claimed
// once, oldest first, by kind, code and direction; nothing else counts.
#include <gtest/gtest.h>

#include "platform/x11/own_input.h"

namespace orvane::x11 {
namespace {

using Kind = OwnInput::Kind;

TEST(OwnInput, EachNoteIsClaimedOnceAndOnlyByItsOwnEvent) {
    OwnInput own;
    own.sent(Kind::Key, 71, true);
    own.sent(Kind::Key, 71, true);  // pressed again (a repeat of the run's own)
    own.sent(Kind::Button, 1, true);
    own.sent(Kind::Motion);
    EXPECT_FALSE(own.claim(Kind::Key, 71, false)) << "a release nothing sent";
    EXPECT_FALSE(own.claim(Kind::Key, 72, true)) << "another key";
    EXPECT_FALSE(own.claim(Kind::Button, 71, true)) << "a button of the key's code";
    EXPECT_TRUE(own.claim(Kind::Key, 71, true));
    EXPECT_TRUE(own.claim(Kind::Key, 71, true));
    EXPECT_FALSE(own.claim(Kind::Key, 71, true)) << "a third press is another client's";
    EXPECT_TRUE(own.claim(Kind::Motion));
    EXPECT_FALSE(own.claim(Kind::Motion));
    EXPECT_TRUE(own.claim(Kind::Button, 1, true));
}

TEST(OwnInput, ForgettingAKindKeepsTheOthers) {
    OwnInput own;
    own.sent(Kind::Key, 30, true);
    own.sent(Kind::Button, 3, false);
    own.sent(Kind::Motion);
    own.forget(Kind::Key);
    EXPECT_FALSE(own.claim(Kind::Key, 30, true));
    EXPECT_TRUE(own.claim(Kind::Button, 3, false));
    EXPECT_TRUE(own.claim(Kind::Motion));
}

// Notes that never come back (the capture was not listening) cannot grow
// without bound: past the limit the oldest go, the newest stay claimable.
TEST(OwnInput, TheOldestNotesGoPastTheLimit) {
    OwnInput own;
    for (unsigned i = 0; i < OwnInput::maxPending + 10; ++i) own.sent(Kind::Key, i % 250 + 8, true);
    int claimed = 0;
    for (unsigned code = 8; code < 258; ++code)
        while (own.claim(Kind::Key, code, true)) ++claimed;
    EXPECT_EQ(claimed, static_cast<int>(OwnInput::maxPending));
    own.sent(Kind::Key, 9, true);
    EXPECT_TRUE(own.claim(Kind::Key, 9, true));
}

}  // namespace
}  // namespace orvane::x11

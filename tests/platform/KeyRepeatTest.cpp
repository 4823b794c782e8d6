#include <gtest/gtest.h>

#include "platform/KeyRepeat.h"

namespace {

using Keys = std::vector<UINT>;

TEST(KeyRepeat, EveryHeldKeyRepeatsOnItsOwn) {
  KeyRepeater keys(500, 30);
  EXPECT_TRUE(keys.Press('A', 0));
  EXPECT_FALSE(keys.Press('A', 40));  // the system's own repeat is dropped
  EXPECT_EQ(keys.Due(499), Keys{});
  EXPECT_EQ(keys.Due(500), Keys{'A'});
  // A second player's key does not stop the first one's repeats.
  EXPECT_TRUE(keys.Press(VK_LEFT, 510));
  EXPECT_EQ(keys.Due(530), Keys{'A'});
  EXPECT_EQ(keys.Due(560), Keys{'A'});
  EXPECT_EQ(keys.Due(1010), (Keys{VK_LEFT, 'A'}));  // in key order
  EXPECT_TRUE(keys.Release('A'));
  EXPECT_FALSE(keys.Release('A'));
  EXPECT_EQ(keys.Due(1040), Keys{VK_LEFT});
}

TEST(KeyRepeat, AStallGivesOneRepeatNotABurst) {
  KeyRepeater keys(500, 30);
  keys.Press('J', 0);
  EXPECT_EQ(keys.Due(5000), Keys{'J'});
  EXPECT_EQ(keys.Due(5001), Keys{});
  EXPECT_EQ(keys.Due(5030), Keys{'J'});
}

TEST(KeyRepeat, LosingFocusReleasesEverything) {
  KeyRepeater keys;
  keys.Press('W', 0);
  keys.Press(VK_NUMPAD1, 0);
  EXPECT_EQ(keys.ReleaseAll(), (Keys{'W', VK_NUMPAD1}));
  EXPECT_FALSE(keys.AnyHeld());
  EXPECT_EQ(keys.Due(10000), Keys{});
  EXPECT_TRUE(keys.Press('W', 10000));  // a new press after focus returns
}

}  // namespace

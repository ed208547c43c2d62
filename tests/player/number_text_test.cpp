/*
 * Checks zero padding by PaddedNumber, where the width counts digits and not the sign: -5 at width
 * 2 becomes -05.
 */
#include "player/number_text.h"

#include <gtest/gtest.h>

#include <climits>

TEST(PaddedNumber, AtLeastTheWidthWithTheSignInFront) {
  // LONG_MIN has no positive counterpart in a long; its text here assumes 64 bits.
  const struct {
    long value;
    int width;
    const char* text;
  } cases[] = {
      {7, 2, "07"}, {12, 2, "12"},  {100, 2, "100"}, {5, 3, "005"},       {255, 3, "255"},
      {0, 2, "00"}, {-5, 2, "-05"}, {-75, 2, "-75"}, {-1234, 3, "-1234"}, {LONG_MIN, 2, "-9223372036854775808"}};
  for (const auto& c : cases) EXPECT_EQ(PaddedNumber(c.value, c.width), c.text) << c.value;
}

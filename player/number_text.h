// Numbers as the player shows them: decimal with at least `width` digits,
// zeros on the left, a minus sign in front of the digits when negative.
#pragma once

#include <string>

std::string PaddedNumber(long value, int width);

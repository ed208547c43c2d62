#include "player/number_text.h"

std::string PaddedNumber(long value, int width) {
  const bool negative = value < 0;
  // Work on the magnitude as unsigned so that the most negative value has one.
  unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  std::string digits = std::to_string(magnitude);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

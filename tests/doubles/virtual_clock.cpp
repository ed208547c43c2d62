/*
 * Moves virtual time forward, stopping at each due event to run it.
 */
#include "tests/doubles/virtual_clock.h"

void VirtualClock::AdvanceTo(std::uint64_t t) {
  while (!events_.empty() && events_.begin()->first <= t) {
    // Taken out before it is called, so an event can itself move the clock or add events. One
    // whose time has passed runs at the present time.
    auto node = events_.extract(events_.begin());
    if (node.key() > now_) now_ = node.key();
    node.mapped()();
  }
  if (t > now_) now_ = t;
}

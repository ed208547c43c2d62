// What a wait for a disc cannot do with less: every 32 ms one cell of a bar
// goes to the terminal and standard input is polled for a key. The bench
// runs it beside the player, on the same processor at the same time, as the
// floor of the player's waiting figures.
#include <poll.h>
#include <unistd.h>

#include <cstdio>

int main() {
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  for (int pass = 0;; ++pass) {
    char cell[24];
    const int n = std::snprintf(cell, sizeof cell, "\x1b[4;%dH\xe2\x96\xa0", 2 + pass % 78);
    if (write(STDOUT_FILENO, cell, static_cast<size_t>(n)) < 0) return 1;
    if (poll(&input, 1, 32) > 0) return 0;  // a key (or the terminal gone) ends it
  }
}

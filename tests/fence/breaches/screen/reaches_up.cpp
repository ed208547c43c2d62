#include "player/disc_table.h"
#include "screen/console.h"

// Each include below breaks the fence once.
#include <pulse/simple.h>
#include <sys/ioctl.h>
#include <cstdint>
#include "host/drive/drive.h"
#include "player/disc_table.h"

#include "cdrom/commands.h"
#include "os2/os2.h"
#include "player/drive_in_use.h"

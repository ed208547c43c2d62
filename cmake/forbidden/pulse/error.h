// The player, drive and screen code reach the machine only through the OS/2
// calls; terminal, drive and sound libraries belong to host/.
#error "pulse/error.h is not for this layer: use the os2/ calls"

// The player, drive and screen code reach the machine only through the OS/2
// calls; terminal, drive, sound and title libraries belong to host/.
#error "curl/curl.h is not for this layer: use the os2/ calls"

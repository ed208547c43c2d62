// The play-control loop: plays the disc track by track and repeats it, keeps
// the status block up to date and answers the keys.
#pragma once

// True when the device status call succeeded and the drive plays audio.
bool IsPlaying();

// Runs until the user quits; the drive has then been sent two stops.
void PlayControlLoop();

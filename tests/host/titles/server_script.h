// A test server written in Python, run as a child process on 127.0.0.1: it
// says its ports on its first line and stops by itself after its lifetime.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Runs python3 script with the arguments; the child's pid and, in
// firstLine, the first line it wrote within 10 s. -1 when it could not be
// started (firstLine is then empty).
pid_t StartServerScript(const char* script, const std::vector<std::string>& args, std::string& firstLine);
// Kills the child and waits for it; nothing for a pid <= 0.
void StopServerScript(pid_t pid);

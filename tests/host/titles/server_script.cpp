/*
 * Starts a Python server script as a child process with its standard output on a pipe, reads until
 * the first line is in, and hands back the pid, which the caller later gives to StopServerScript.
 */
#include "tests/host/titles/server_script.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

pid_t StartServerScript(const char* script, const std::vector<std::string>& args, std::string& firstLine) {
  firstLine.clear();
  int out[2];
  if (pipe(out) != 0) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ZQ_PYTHON3));
  argv.push_back(const_cast<char*>(script));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(ZQ_PYTHON3, argv.data());
    _exit(127);
  }
  // Only the child may hold the write end, or the read below would not see end of file when it
  // exits.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return -1;
  }
  // The first line says the ports; a server that says nothing in 10 s is not coming.
  pollfd waiting{out[0], POLLIN, 0};
  while (firstLine.find('\n') == std::string::npos && poll(&waiting, 1, 10000) == 1) {
    char buffer[64];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    firstLine.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  return pid;
}

void StopServerScript(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  // Reaping the child leaves no zombie behind.
  waitpid(pid, nullptr, 0);
}

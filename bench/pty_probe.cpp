// Runs the player in a terminal of its own (a pty of 80 x 25) and measures
// what tmux cannot measure without its own client's start-up in the figure:
//   pty_probe startup BINARY RUNS          exec to the title box on screen, ms
//   pty_probe keys BINARY TRACE_FILE KEYS  key to the drive request it causes, ms
//   pty_probe tracks BINARY TRACE_FILE KEYS [ENV=VALUE...]
//                                          Right to the play of the next track, ms
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

long long NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string output;
};

Child Spawn(const char* binary, const std::vector<std::string>& env) {
  Child c;
  struct winsize ws {};
  ws.ws_col = 80;
  ws.ws_row = 25;
  c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
  if (c.pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  return c;
}

// Reads what the program wrote for up to ms; true when text appeared.
bool ReadUntil(Child& c, const std::string& text, int ms) {
  const long long end = NowUs() + ms * 1000LL;
  while (NowUs() < end) {
    if (!text.empty() && c.output.find(text) != std::string::npos) return true;
    struct pollfd p {
      c.master, POLLIN, 0
    };
    if (poll(&p, 1, 5) > 0) {
      char buffer[4096];
      const ssize_t n = read(c.master, buffer, sizeof buffer);
      if (n <= 0) return false;
      c.output.append(buffer, static_cast<std::size_t>(n));
      if (c.output.size() > (1 << 20)) c.output.erase(0, c.output.size() - 4096);
    }
  }
  return !text.empty() && c.output.find(text) != std::string::npos;
}

void Quit(Child& c) {
  const char altX[] = "\x1bx";
  [[maybe_unused]] ssize_t n = write(c.master, altX, 2);
  ReadUntil(c, "", 300);
  kill(c.pid, SIGTERM);
  waitpid(c.pid, nullptr, 0);
  close(c.master);
}

int Startup(const char* binary, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const long long t0 = NowUs();
    Child c = Spawn(binary, {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "ZEMBROVALITHQUARNEX_DRIVES=J=demo"});
    if (!ReadUntil(c, "Zembrovalithquarnex", 5000)) {
      std::fprintf(stderr, "the title never appeared\n");
      return 1;
    }
    ms.push_back((NowUs() - t0) / 1000.0);
    Quit(c);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%.1f %.1f\n", ms[ms.size() / 2], ms.back());
  return 0;
}

// What a key is sent for and which drive requests answer it.
struct KeyPlan {
  std::string bytes;                   // what the terminal sends
  std::vector<std::string> functions;  // category 81 functions that answer it
  int pauseMs;                         // the least time between two keys
};

int Keys(const char* binary, const char* trace, int keys, const KeyPlan& plan, std::vector<std::string> env) {
  std::remove(trace);
  env.insert(env.end(), {"TERM=xterm-256color", "LC_ALL=C.UTF-8", std::string("ZEMBROVALITHQUARNEX_TRACE=") + trace});
  Child c = Spawn(binary, env);
  if (!ReadUntil(c, "Track num", 5000)) {
    std::fprintf(stderr, "the player never started playing\n");
    return 1;
  }
  ReadUntil(c, "", 1000);
  std::vector<long long> sent;
  for (int i = 0; i < keys; ++i) {
    sent.push_back(NowUs());
    [[maybe_unused]] ssize_t n = write(c.master, plan.bytes.data(), plan.bytes.size());
    ReadUntil(c, "", plan.pauseMs + (i * 37) % 100);  // not in step with the refresh
  }
  Quit(c);
  std::vector<long long> requests;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long long us;
    std::string what, category, function;
    fields >> us >> what >> category >> function;
    if (what == "ioctl" && category == "81" &&
        std::find(plan.functions.begin(), plan.functions.end(), function) != plan.functions.end())
      requests.push_back(us);
  }
  std::vector<double> latency;
  for (long long t : sent) {
    auto it = std::lower_bound(requests.begin(), requests.end(), t);
    if (it != requests.end()) latency.push_back((*it - t) / 1000.0);
  }
  if (latency.size() != sent.size()) {
    std::fprintf(stderr, "%zu of %zu keys reached the drive\n", latency.size(), sent.size());
    return 1;
  }
  std::sort(latency.begin(), latency.end());
  std::printf("%.2f %.2f\n", latency[latency.size() / 2], latency.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "startup") == 0) return Startup(argv[2], std::atoi(argv[3]));
  // Space pauses and resumes: each press sends a stop or a resume at once.
  if (argc >= 5 && std::strcmp(argv[1], "keys") == 0)
    return Keys(argv[2], argv[3], std::atoi(argv[4]), KeyPlan{" ", {"51", "52"}, 150},
                {"ZEMBROVALITHQUARNEX_DRIVES=J=demo"});
  // Right: a stop, then the play of the next track.
  if (argc >= 5 && std::strcmp(argv[1], "tracks") == 0)
    return Keys(argv[2], argv[3], std::atoi(argv[4]), KeyPlan{"\x1b[C", {"50"}, 400},
                std::vector<std::string>(argv + 5, argv + argc));
  std::fprintf(stderr,
               "usage: pty_probe startup BINARY RUNS | keys BINARY TRACE KEYS | tracks BINARY TRACE KEYS [ENV...]\n");
  return 2;
}

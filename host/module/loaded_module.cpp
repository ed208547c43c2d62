/*
 * Loads shared libraries from a folder worked out from the running program's path and hands out
 * addresses in them. The first request for a name makes its map entry, with either the open handle
 * or a failure text, and later requests answer from that. One mutex is held throughout.
 */
#include "host/module/loaded_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace host {
namespace {

struct Loaded {
  void* handle = nullptr;
  std::string failure;  // when the handle is null
};

std::mutex g_lock;
// Touch only with g_lock held.
std::map<std::string, Loaded>& Modules() {
  static std::map<std::string, Loaded> modules;
  return modules;
}

// The loader's messages may run over lines.
std::string OneLine(const char* text) {
  std::string line = text != nullptr ? text : "unknown error";
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace

std::string ModuleFolder() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so n sets the length.
  const std::string path(exe, static_cast<std::size_t>(n));
  // The build folder as the kernel names the program: without links.
  char real[PATH_MAX];
  if (realpath(ZQ_BUILD_DIR, real) != nullptr) {
    // The slash keeps /a/build2/x from matching /a/build.
    const std::string build = std::string(real) + "/";
    if (path.compare(0, build.size(), build) == 0) return ZQ_MODULE_BUILD_DIR;
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = path.substr(0, slash + 1) + ZQ_MODULE_FROM_BIN;
  // realpath fails on a folder that does not exist; the unresolved path is then returned.
  return realpath(folder.c_str(), real) != nullptr ? std::string(real) : folder;
}

void* ModuleSymbol(const std::string& module, const char* symbol, std::string& reason) {
  const std::lock_guard<std::mutex> lock(g_lock);
  auto [it, fresh] = Modules().try_emplace(module);
  Loaded& loaded = it->second;
  if (fresh) {
    const std::string folder = ModuleFolder();
    if (folder.empty()) {
      loaded.failure = "cannot find the running program's folder to load " + module + ".so from";
    } else {
      const std::string file = folder + "/" + module + ".so";
      // RTLD_NOW makes an unresolved function fail here, not at a later call into the part.
      loaded.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (loaded.handle == nullptr) loaded.failure = OneLine(dlerror());
    }
  }
  if (loaded.handle == nullptr) {
    reason = loaded.failure;
    return nullptr;
  }
  dlerror();
  void* address = dlsym(loaded.handle, symbol);
  // This is not kept in loaded.failure, so other symbols can still be asked for.
  if (address == nullptr) reason = module + ".so has no " + symbol;
  return address;
}

}  // namespace host

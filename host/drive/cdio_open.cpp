#include "host/drive/cdio_open.h"

#include <fcntl.h>
#include <unistd.h>

namespace host {
namespace {

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

CdIo_t* OpenCdio(const std::string& path, driver_id_t driver) {
  if (driver == DRIVER_DEVICE || path.find('/') == std::string::npos) return cdio_open(path.c_str(), driver);
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return cdio_open(path.c_str(), driver);
  CdIo_t* cdio = nullptr;
  const std::string folder = DirectoryOf(path);
  if (chdir(folder.c_str()) == 0) {
    cdio = cdio_open(path.substr(path.rfind('/') + 1).c_str(), driver);
    if (fchdir(here) != 0) {
      // The folder we came from has gone; the program does not depend on it.
    }
  }
  close(here);
  return cdio;
}

}  // namespace host

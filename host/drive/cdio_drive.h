// A real CD-ROM drive (or any source libcdio opens) through libcdio.
#pragma once

#include <string>

#include "os2/backends.h"

namespace host {

// libcdio's driver_return_code_t and errno as OS/2 return codes.
APIRET FromCdioResult(int driverReturnCode);
APIRET FromErrno(int error);

class CdioDrive : public os2::CdromDriver {
 public:
  explicit CdioDrive(std::string path) : path_(std::move(path)) {}
  // Every open reads the disc anew: libcdio keeps a table of contents per handle.
  APIRET Open(std::unique_ptr<os2::CdromDevice>& device) override;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace host

// cdio_open for devices and disc images alike. libcdio's image drivers look
// for the files an image names relative to the current folder, so an image
// is opened from inside its own folder.
#pragma once

#include <cdio/cdio.h>

#include <string>

namespace host {

CdIo_t* OpenCdio(const std::string& path, driver_id_t driver);

}  // namespace host

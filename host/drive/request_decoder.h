// Turns an IOCtl's raw packets into one typed drive operation and its
// answer back into the data packet, the same way for every drive.
#pragma once

#include "host/drive/drive.h"

namespace host {

// The checks, in order: a parameter packet starting with "CD01"
// (ERROR_INVALID_PARAMETER); a CD-ROM category (ERROR_INVALID_FUNCTION);
// one of its functions (ERROR_DRV_UNKNOWN_COMMAND); packets as long as the
// request needs (ERROR_INVALID_PARAMETER); valid Red Book addresses
// (ERROR_DRV_INVALID_PARAMETER). Then the device's own code. The data
// packet is written only when the device answers NO_ERROR.
APIRET DecodeRequest(DriveDevice& device, ULONG category, ULONG function, const void* params, ULONG paramLength,
                     void* data, ULONG dataLength);

// A typed handle as the platform sees it.
class DecodingDevice : public os2::CdromDevice {
 public:
  explicit DecodingDevice(std::unique_ptr<DriveDevice> device) : device_(std::move(device)) {}
  APIRET IOCtl(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data,
               ULONG dataLength) override {
    return DecodeRequest(*device_, category, function, params, paramLength, data, dataLength);
  }

 private:
  std::unique_ptr<DriveDevice> device_;
};

}  // namespace host

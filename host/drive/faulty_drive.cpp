/*
 * Puts a layer over a drive that can delay, refuse and log its traffic. OpenDevice wraps the
 * handle it gets in a FaultyDevice, and each request on that handle first asks Before, which
 * writes the trace line, waits out the stall and draws for failure. Handles share the drive's
 * random sequence and trace file, so the order of requests across handles decides which ones fail.
 */
#include "host/drive/faulty_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace host {
namespace {

class FaultyDevice : public DriveDevice {
 public:
  // The handle keeps a plain reference to the drive, so the FaultyDrive must outlive the handles
  // it has opened.
  FaultyDevice(FaultyDrive& drive, std::unique_ptr<DriveDevice> inner) : drive_(drive), inner_(std::move(inner)) {}
  APIRET Eject() override {
    return Pass(DriveRequest::Eject, [&] { return inner_->Eject(); });
  }
  APIRET Status(DriveStatus& s) override {
    return Pass(DriveRequest::Status, [&] { return inner_->Status(s); });
  }
  APIRET SectorSize(std::uint16_t& b) override {
    return Pass(DriveRequest::SectorSize, [&] { return inner_->SectorSize(b); });
  }
  APIRET HeadLocation(std::uint32_t& f) override {
    return Pass(DriveRequest::HeadLocation, [&] { return inner_->HeadLocation(f); });
  }
  APIRET VolumeSize(std::uint32_t& s) override {
    return Pass(DriveRequest::VolumeSize, [&] { return inner_->VolumeSize(s); });
  }
  APIRET SetChannels(const ChannelControl& c) override {
    return Pass(DriveRequest::SetChannels, [&] { return inner_->SetChannels(c); });
  }
  APIRET QueryChannels(ChannelControl& c) override {
    return Pass(DriveRequest::QueryChannels, [&] { return inner_->QueryChannels(c); });
  }
  APIRET Play(std::uint32_t from, std::uint32_t to) override {
    return Pass(DriveRequest::Play, [&] { return inner_->Play(from, to); });
  }
  APIRET Stop() override {
    return Pass(DriveRequest::Stop, [&] { return inner_->Stop(); });
  }
  APIRET Resume() override {
    return Pass(DriveRequest::Resume, [&] { return inner_->Resume(); });
  }
  APIRET DiscInfo(DiscSummary& d) override {
    return Pass(DriveRequest::DiscInfo, [&] { return inner_->DiscInfo(d); });
  }
  APIRET TrackInfo(std::uint8_t track, TrackSummary& t) override {
    return Pass(DriveRequest::TrackInfo, [&] { return inner_->TrackInfo(track, t); });
  }

 private:
  template <typename Call>
  APIRET Pass(DriveRequest request, Call call) {
    const APIRET rc = drive_.Before(request);
    // A refused request never reaches the wrapped handle, so its state and the caller's output
    // stay as they were.
    return rc != NO_ERROR ? rc : call();
  }

  FaultyDrive& drive_;
  std::unique_ptr<DriveDevice> inner_;
};

}  // namespace

// inner_ is bound to *owned_, which works because owned_ is declared first and so is initialised
// first. The pointer must not be null.
FaultyDrive::FaultyDrive(std::unique_ptr<Drive> inner, DriveFaults faults)
    : owned_(std::move(inner)), inner_(*owned_), faults_(faults), random_(faults.seed) {}

// owned_ stays empty here, so the caller has to keep the wrapped drive alive.
FaultyDrive::FaultyDrive(Drive& inner, DriveFaults faults) : inner_(inner), faults_(faults), random_(faults.seed) {}

FaultyDrive::~FaultyDrive() {
  if (trace_ != nullptr) std::fclose(trace_);
}

bool FaultyDrive::SetTrace(const std::string& path, std::string& error) {
  // The old trace is closed before the new path is looked at, so a failure leaves tracing off. An
  // empty path is the way to turn it off on purpose.
  if (trace_ != nullptr) std::fclose(trace_);
  trace_ = nullptr;
  if (path.empty()) return true;
  // Never blocks: a FIFO or a device named as the trace is refused, not waited on.
  struct stat before {};
  if (stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  // With O_NONBLOCK, opening a FIFO that has no reader fails instead of waiting. The fstat below
  // looks at what was really opened, in case the path came to name something else after the stat.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = fd < 0 ? path + ": " + std::strerror(errno) : path + ": not a regular file";
    if (fd >= 0) close(fd);
    return false;
  }
  trace_ = fdopen(fd, "a");
  if (trace_ == nullptr) {
    // Once fdopen succeeds the descriptor belongs to trace_ and fclose closes it; after a failure
    // it is still ours to close.
    close(fd);
    error = path + ": cannot write";
    return false;
  }
  return true;
}

bool FaultyDrive::Fails() {
  // The stall comes before the draw, so a request that fails takes its time too. Without sleep_
  // and without a platform clock there is no wait.
  if (faults_.stallMs > 0) {
    if (sleep_)
      sleep_(faults_.stallMs);
    else if (os2::ClockBackend* clock = os2::Clock())
      clock->Sleep(static_cast<ULONG>(faults_.stallMs));
  }
  if (faults_.failPercent <= 0) return false;
  // The remainder runs from 0 to 99: failPercent 10 fails on 0 to 9, and 100 fails each time. The
  // same seed and the same run of requests give the same failures.
  return static_cast<int>(random_() % 100) < faults_.failPercent;
}

void FaultyDrive::Trace(const char* what, ULONG category, ULONG function) {
  if (trace_ == nullptr) return;
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::fprintf(trace_, "%lld %s %02x %02x\n", static_cast<long long>(us), what, static_cast<unsigned>(category),
               static_cast<unsigned>(function));
  // Flushed line by line, so the file is up to date while the player runs and after a crash.
  std::fflush(trace_);
}

APIRET FaultyDrive::Before(DriveRequest request) {
  const RequestInfo& info = InfoOf(request);
  // Traced before the stall and the draw, so the time is that of arrival and refused requests are
  // logged as well.
  Trace("ioctl", info.category, info.function);
  return Fails() ? ERROR_DRV_GENERAL_FAILURE : NO_ERROR;
}

APIRET FaultyDrive::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  Trace("open", 0, 0);
  // A failed open reports a drive that is not ready, unlike a failed request, which reports a
  // general failure.
  if (Fails()) return ERROR_NOT_READY;
  std::unique_ptr<DriveDevice> inner;
  const APIRET rc = inner_.OpenDevice(inner);
  if (rc != NO_ERROR) return rc;
  device = std::make_unique<FaultyDevice>(*this, std::move(inner));
  return NO_ERROR;
}

}  // namespace host

// The C library calls the stand-in drive answers in place of the kernel.
// Every call on another path or descriptor goes on to the next definition
// (the C library's own), found with dlsym(RTLD_NEXT): programs that never
// touch the device see nothing of this library but the cost of a compare.
//
// A descriptor of the device is a real descriptor of /dev/null, so that its
// number is the program's own and close, fork and exec treat it as any
// other; the library keeps a table of which numbers are the device's.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "fakecd/cdrom_ioctls.h"
#include "fakecd/drive_model.h"
#include "fakecd/drive_timing.h"
#include "fakecd/fault_plan.h"

namespace fakecd {
namespace {

constexpr const char* kDefaultDevice = "/dev/zqfakecd";
// What stat says of the device: a CD-ROM block device (major 11, sr), root's
// and the cdrom group's.
constexpr unsigned kDeviceMajor = 11;
constexpr unsigned kDeviceMinor = 0;
constexpr gid_t kCdromGroup = 24;
constexpr ino_t kDeviceInode = 0x5a51;
constexpr int kSlots = 64;

// Zero before any code runs, so that a call made before the library's
// constructors is answered too.
std::atomic<int> g_slots[kSlots];  // descriptor + 1 of each open of the device, 0 for a free slot
std::atomic<int> g_opens{0};
std::mutex g_lock;                // guards the drive
DriveModel* g_drive = nullptr;    // made on the first call on the device, never destroyed
Clock::time_point g_loadedAt{};   // when the library was loaded
Clock::time_point g_busyUntil{};  // the drive does one command at a time: when its last one ends
timespec g_loadedWall{};
thread_local bool t_inside = false;  // this thread holds g_lock

__attribute__((constructor)) void Loaded() {
  g_loadedAt = Clock::now();
  clock_gettime(CLOCK_REALTIME, &g_loadedWall);
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void Say(const std::string& what) {
  const std::string line = "zqfakecd: " + what + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nowhere left to say it.
  }
}

const std::string& DevicePath() {
  static const std::string* path = [] {
    const char* given = std::getenv("ZQFAKECD_DEVICE");
    return new std::string(given != nullptr && *given != '\0' ? given : kDefaultDevice);
  }();
  return *path;
}

const FaultPlan& Faults() {
  static const FaultPlan* plan = [] {
    const char* text = std::getenv("ZQFAKECD_FAULTS");
    std::string reason;
    auto parsed = ParseFaultPlan(text != nullptr ? text : "", reason);
    if (!parsed) {
      Say("ZQFAKECD_FAULTS " + reason + "; no faults are shown");
      parsed = FaultPlan{};
    }
    return new FaultPlan(std::move(*parsed));
  }();
  return *plan;
}

const TimingPlan& Timing() {
  static const TimingPlan* plan = [] {
    const char* text = std::getenv("ZQFAKECD_TIMING");
    std::string reason;
    auto parsed = ParseTimingPlan(text != nullptr ? text : "", reason);
    if (!parsed) {
      Say("ZQFAKECD_TIMING " + reason + "; the drive answers at once");
      parsed = TimingPlan{};
    }
    return new TimingPlan(*parsed);
  }();
  return *plan;
}

bool IsDevice(const char* path) { return path != nullptr && DevicePath() == path; }

// A relative name from a folder other than the current one is never the device.
bool IsDeviceAt(int dirfd, const char* path) {
  return path != nullptr && (path[0] == '/' || dirfd == AT_FDCWD) && IsDevice(path);
}

bool IsOpen(int fd) {
  if (fd < 0 || g_opens.load(std::memory_order_acquire) == 0) return false;
  for (const auto& slot : g_slots)
    if (slot.load(std::memory_order_acquire) == fd + 1) return true;
  return false;
}

bool Remember(int fd) {
  for (auto& slot : g_slots) {
    int free = 0;
    if (slot.compare_exchange_strong(free, fd + 1, std::memory_order_acq_rel)) {
      g_opens.fetch_add(1, std::memory_order_acq_rel);
      return true;
    }
  }
  return false;
}

void Forget(int fd) {
  for (auto& slot : g_slots) {
    int mine = fd + 1;
    if (slot.compare_exchange_strong(mine, 0, std::memory_order_acq_rel)) {
      g_opens.fetch_sub(1, std::memory_order_acq_rel);
      return;
    }
  }
}

// The delay and the hang, slept before the drive is locked, so that only
// the calling thread waits.
void Wait(CallKind kind) {
  const FaultPlan& faults = Faults();
  const auto time = faults.delay + faults.HangFor(kind);
  if (time.count() > 0) std::this_thread::sleep_for(time);
}

// The rest of a call's time on the drive, slept after the drive is
// unlocked.
void Until(Clock::time_point end) {
  if (end != Clock::time_point{}) std::this_thread::sleep_until(end);
}

// The drive, locked, brought up to date, for the life of one call.
class DriveCall {
 public:
  DriveCall() : lock_(g_lock) {
    t_inside = true;
    if (g_drive == nullptr) {
      if (g_loadedAt == Clock::time_point{}) Loaded();
      const char* disc = std::getenv("ZQFAKECD_DISC");
      g_drive = new DriveModel(disc != nullptr ? disc : "", Faults(), g_loadedAt, Timing());
    }
    g_drive->Tick();
  }
  ~DriveCall() { t_inside = false; }
  DriveCall(const DriveCall&) = delete;
  DriveCall& operator=(const DriveCall&) = delete;
  DriveModel& drive() { return *g_drive; }

  // The call's time on the drive: a command's, or what its seek, read or
  // table took if longer, after the calls before it are done. When it ends.
  Clock::time_point Ends() {
    const Micros cost = std::max(g_drive->timing().Command(), g_drive->TakeCharge());
    if (cost.count() == 0) return {};
    g_busyUntil = std::max(Clock::now(), g_busyUntil) + cost;
    return g_busyUntil;
  }

 private:
  std::lock_guard<std::mutex> lock_;
};

int RealOpen(const char* path, int flags, mode_t mode) {
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}

int RealClose(int fd) {
  static const auto next = Next<int (*)(int)>("close");
  return next(fd);
}

int OpenOnDrive(int flags, Clock::time_point& end) {
  DriveCall call;
  DriveModel& drive = call.drive();
  end = call.Ends();
  if ((flags & O_NONBLOCK) == 0) {
    // Like the kernel: an open for data closes an open tray, then wants a
    // disc that is ready.
    drive.CloseTray();
    if (drive.disc() == nullptr || drive.SpinningUp()) {
      errno = ENOMEDIUM;
      return -1;
    }
  }
  const int fd = RealOpen("/dev/null", O_RDWR | (flags & O_CLOEXEC), 0);
  if (fd < 0) return -1;
  if (!Remember(fd)) {
    RealClose(fd);
    errno = EMFILE;
    return -1;
  }
  ++drive.useCount;
  return fd;
}

// What the kernel does for its own ioctls while the drive becomes ready:
// it sleeps 2 s and tries again, ten times at most.
void WaitForReady() {
  for (int i = 0; i < kReadyTries; ++i) {
    {
      DriveCall call;
      if (!call.drive().SpinningUp()) return;
    }
    std::this_thread::sleep_for(kReadyStep);
  }
}

int OpenDevice(int flags) {
  if (t_inside) {
    errno = EBUSY;  // the disc image names the device itself
    return -1;
  }
  Wait(CallKind::kOpen);
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
    errno = EEXIST;
    return -1;
  }
  if ((flags & O_DIRECTORY) != 0) {
    errno = ENOTDIR;
    return -1;
  }
  Clock::time_point end;
  const int fd = OpenOnDrive(flags, end);
  const int error = errno;
  Until(end);
  errno = error;
  return fd;
}

template <typename Stat>
void FillStat(Stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_dev = makedev(0, 5);
  st->st_ino = kDeviceInode;
  st->st_mode = S_IFBLK | 0660;
  st->st_nlink = 1;
  st->st_uid = 0;
  st->st_gid = kCdromGroup;
  st->st_rdev = makedev(kDeviceMajor, kDeviceMinor);
  st->st_blksize = 2048;
  st->st_atim = g_loadedWall;
  st->st_mtim = g_loadedWall;
  st->st_ctim = g_loadedWall;
}

void FillStatx(struct statx* st) {
  std::memset(st, 0, sizeof *st);
  st->stx_mask = STATX_BASIC_STATS;
  st->stx_blksize = 2048;
  st->stx_nlink = 1;
  st->stx_uid = 0;
  st->stx_gid = kCdromGroup;
  st->stx_mode = S_IFBLK | 0660;
  st->stx_ino = kDeviceInode;
  const statx_timestamp when{g_loadedWall.tv_sec, static_cast<std::uint32_t>(g_loadedWall.tv_nsec), 0};
  st->stx_atime = when;
  st->stx_btime = when;
  st->stx_ctime = when;
  st->stx_mtime = when;
  st->stx_rdev_major = kDeviceMajor;
  st->stx_rdev_minor = kDeviceMinor;
  st->stx_dev_major = 0;
  st->stx_dev_minor = 5;
}

int DeviceAccess(int mode) {
  if ((mode & X_OK) != 0) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

template <typename Stat>
int StatAt(int dirfd, const char* path, Stat* st, int flags, int (*next)(int, const char*, Stat*, int)) {
  const bool self = (flags & AT_EMPTY_PATH) != 0 && path != nullptr && path[0] == '\0' && IsOpen(dirfd);
  if (self || IsDeviceAt(dirfd, path)) {
    FillStat(st);
    return 0;
  }
  return next(dirfd, path, st, flags);
}

mode_t ModeArgument(int flags, va_list args) {
  return __OPEN_NEEDS_MODE(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace
}  // namespace fakecd

using namespace fakecd;

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (IsDevice(path)) return OpenDevice(flags);
  return RealOpen(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (IsDevice(path)) return OpenDevice(flags);
  static const auto next = Next<int (*)(const char*, int, ...)>("open64");
  return next(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (IsDeviceAt(dirfd, path)) return OpenDevice(flags);
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return next(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (IsDeviceAt(dirfd, path)) return OpenDevice(flags);
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
  return next(dirfd, path, flags, mode);
}

// What programs built with _FORTIFY_SOURCE call.
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }
int __openat_2(int dirfd, const char* path, int flags) { return openat(dirfd, path, flags); }
int __openat64_2(int dirfd, const char* path, int flags) { return openat64(dirfd, path, flags); }

int close(int fd) {
  if (IsOpen(fd)) {
    Forget(fd);
    DriveCall call;
    DriveModel& drive = call.drive();
    if (--drive.useCount == 0 && !drive.keepLocked) drive.SetDoorLocked(false);
  }
  return RealClose(fd);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (!IsOpen(fd)) {
    static const auto next = Next<int (*)(int, unsigned long, ...)>("ioctl");
    return next(fd, request, arg);
  }
  Wait(KindOfIoctl(request, arg));
  if (WaitsForReady(request)) WaitForReady();
  int error = 0;
  int result = 0;
  Clock::time_point end;
  {
    DriveCall call;
    result = DeviceIoctl(call.drive(), request, arg, error);
    end = call.Ends();
  }
  Until(end);
  if (result < 0) errno = error;
  return result;
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (!IsOpen(fd)) {
    static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
    return next(fd, buffer, count);
  }
  Wait(CallKind::kRead);
  Clock::time_point end;
  int error = 0;
  {
    DriveCall call;
    // An audio disc has no 2048-byte blocks to read.
    error = call.drive().disc() == nullptr || call.drive().SpinningUp() ? ENOMEDIUM : EIO;
    end = call.Ends();
  }
  Until(end);
  errno = error;
  return -1;
}

int stat(const char* path, struct stat* st) noexcept {
  if (IsDevice(path)) {
    FillStat(st);
    return 0;
  }
  static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
  return next(path, st);
}

int lstat(const char* path, struct stat* st) noexcept {
  if (IsDevice(path)) {
    FillStat(st);
    return 0;
  }
  static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
  return next(path, st);
}

int fstat(int fd, struct stat* st) noexcept {
  if (IsOpen(fd)) {
    FillStat(st);
    return 0;
  }
  static const auto next = Next<int (*)(int, struct stat*)>("fstat");
  return next(fd, st);
}

int stat64(const char* path, struct stat64* st) noexcept {
  if (IsDevice(path)) {
    FillStat(st);
    return 0;
  }
  static const auto next = Next<int (*)(const char*, struct stat64*)>("stat64");
  return next(path, st);
}

int lstat64(const char* path, struct stat64* st) noexcept {
  if (IsDevice(path)) {
    FillStat(st);
    return 0;
  }
  static const auto next = Next<int (*)(const char*, struct stat64*)>("lstat64");
  return next(path, st);
}

int fstat64(int fd, struct stat64* st) noexcept {
  if (IsOpen(fd)) {
    FillStat(st);
    return 0;
  }
  static const auto next = Next<int (*)(int, struct stat64*)>("fstat64");
  return next(fd, st);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return StatAt(dirfd, path, st, flags, next);
}

int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  return StatAt(dirfd, path, st, flags, next);
}

// The versioned entry points programs built against a C library before
// 2.33 call. On 64-bit Linux every version of struct stat is the same, so
// they are the calls above.
int __xstat(int, const char* path, struct stat* st) { return stat(path, st); }
int __lxstat(int, const char* path, struct stat* st) { return lstat(path, st); }
int __fxstat(int, int fd, struct stat* st) { return fstat(fd, st); }
int __fxstatat(int, int dirfd, const char* path, struct stat* st, int flags) { return fstatat(dirfd, path, st, flags); }
int __xstat64(int, const char* path, struct stat64* st) { return stat64(path, st); }
int __lxstat64(int, const char* path, struct stat64* st) { return lstat64(path, st); }
int __fxstat64(int, int fd, struct stat64* st) { return fstat64(fd, st); }
int __fxstatat64(int, int dirfd, const char* path, struct stat64* st, int flags) {
  return fstatat64(dirfd, path, st, flags);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* st) noexcept {
  const bool self = (flags & AT_EMPTY_PATH) != 0 && path != nullptr && path[0] == '\0' && IsOpen(dirfd);
  if (self || IsDeviceAt(dirfd, path)) {
    FillStatx(st);
    return 0;
  }
  static const auto next = Next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
  return next(dirfd, path, flags, mask, st);
}

// The device has no extended attributes (ls asks for its security label).
ssize_t getxattr(const char* path, const char* name, void* value, size_t size) noexcept {
  if (IsDevice(path)) {
    errno = ENODATA;
    return -1;
  }
  static const auto next = Next<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr");
  return next(path, name, value, size);
}

ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size) noexcept {
  if (IsDevice(path)) {
    errno = ENODATA;
    return -1;
  }
  static const auto next = Next<ssize_t (*)(const char*, const char*, void*, size_t)>("lgetxattr");
  return next(path, name, value, size);
}

ssize_t listxattr(const char* path, char* list, size_t size) noexcept {
  if (IsDevice(path)) return 0;
  static const auto next = Next<ssize_t (*)(const char*, char*, size_t)>("listxattr");
  return next(path, list, size);
}

ssize_t llistxattr(const char* path, char* list, size_t size) noexcept {
  if (IsDevice(path)) return 0;
  static const auto next = Next<ssize_t (*)(const char*, char*, size_t)>("llistxattr");
  return next(path, list, size);
}

// The device is its own real name (libcdio looks for it among the mounts).
char* realpath(const char* path, char* resolved) noexcept {
  if (IsDevice(path)) {
    const std::string& name = DevicePath();
    if (resolved == nullptr) return strdup(name.c_str());
    if (name.size() >= PATH_MAX) {
      errno = ENAMETOOLONG;
      return nullptr;
    }
    std::memcpy(resolved, name.c_str(), name.size() + 1);
    return resolved;
  }
  static const auto next = Next<char* (*)(const char*, char*)>("realpath");
  return next(path, resolved);
}

char* __realpath_chk(const char* path, char* resolved, size_t) { return realpath(path, resolved); }

int access(const char* path, int mode) noexcept {
  if (IsDevice(path)) return DeviceAccess(mode);
  static const auto next = Next<int (*)(const char*, int)>("access");
  return next(path, mode);
}

int faccessat(int dirfd, const char* path, int mode, int flags) noexcept {
  if (IsDeviceAt(dirfd, path)) return DeviceAccess(mode);
  static const auto next = Next<int (*)(int, const char*, int, int)>("faccessat");
  return next(dirfd, path, mode, flags);
}

int euidaccess(const char* path, int mode) noexcept {
  if (IsDevice(path)) return DeviceAccess(mode);
  static const auto next = Next<int (*)(const char*, int)>("euidaccess");
  return next(path, mode);
}

int eaccess(const char* path, int mode) noexcept {
  if (IsDevice(path)) return DeviceAccess(mode);
  static const auto next = Next<int (*)(const char*, int)>("eaccess");
  return next(path, mode);
}

}  // extern "C"

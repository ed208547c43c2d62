// The count of the program's calls that reached outside it, which the Dos,
// Vio and Kbd calls each add to and a clock reads. It is a file of its own
// so that those calls need nothing of each other's to keep it.
#include <atomic>

#include "os2/backends.h"

namespace os2 {
namespace {

std::atomic<std::uint64_t> g_outsideCalls{0};

}  // namespace

std::uint64_t OutsideCalls() { return g_outsideCalls.load(std::memory_order_relaxed); }
void NoteOutsideCall() { g_outsideCalls.fetch_add(1, std::memory_order_relaxed); }

}  // namespace os2

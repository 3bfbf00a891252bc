// The pages mapped for cells: the file images that grids read whole may take as their cells, and
// the anonymous mappings of work bytes (see cell_vector.h).
#include "grid/cell_vector.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/input_identity.h"
#include "platform/run_state.h"

namespace kestrand::cell_storage {

namespace {

struct Ask {
  int fd = -1;
  std::size_t bytes = 0;
  std::string_view name;
};
thread_local Ask tAsk;

// The images in use, each with the name of its file. A fixed table, so that the handler of a
// bus error can read it: `start` is set last when an image is entered and cleared first when it
// goes. A grid read whole when the table is full reads its file as any other.
constexpr int kSlots = 128;
constexpr std::size_t kNameBytes = 400;
struct Slot {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> bytes{0};
  std::atomic<bool> lost{false};  // pages of the image lost their file (set by the handler)
  char name[kNameBytes] = {};
};
Slot gSlots[kSlots];
std::mutex gSlotsMutex;  // taken to enter or remove an image, never by the handler

// The page size, taken before the handler is installed (the handler calls nothing that is not
// safe in a signal handler).
std::uintptr_t gPageBytes = 4096;

// The handler of bus errors that was in place before the images' own.
struct sigaction gPrevious {};

// A page of an image whose file was cut short by another program (or whose disk failed) has no
// cells behind it. Nothing safe can be said or unwound from here, so the image is marked lost and
// the rest of it, from the page that failed, becomes zero pages of the run's own: the access is
// retried and goes on. The run's next check of its inputs (before any output replaces a file, and
// at its end) finds the image lost and stops the run through the console, naming the file, so no
// output is made of those cells. Any other bus error goes to the handler in place before (the
// access is retried under it).
void on_bus_error(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& s : gSlots) {
    const std::uintptr_t start = s.start.load(std::memory_order_acquire);
    const std::size_t bytes = s.bytes.load(std::memory_order_relaxed);
    if (start == 0 || at < start || at - start >= bytes) continue;
    s.lost.store(true, std::memory_order_release);
    const std::uintptr_t page = gPageBytes;
    const std::uintptr_t from = at / page * page;
    const std::uintptr_t end = (start + bytes + page - 1) / page * page;
    if (::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
      return;
    ::_exit(1);  // the address space refuses even that: nothing can go on
  }
  ::sigaction(SIGBUS, &gPrevious, nullptr);
}

// The name of the file of an image lost in this run, for the run's checks of its inputs ("" when
// none). A lost image's slot keeps its name, even once the image is released, until the next run.
std::string lost_image_file() {
  for (const Slot& s : gSlots)
    if (s.lost.load(std::memory_order_acquire)) return std::string(s.name, ::strnlen(s.name, kNameBytes));
  return {};
}
[[maybe_unused]] const bool kLostImageCheckRegistered = register_input_loss_check(lost_image_file);
[[maybe_unused]] const bool kLostImagesResetRegistered = register_run_state_reset([] {
  std::lock_guard lock(gSlotsMutex);
  for (Slot& s : gSlots)
    if (s.start.load(std::memory_order_relaxed) == 0) s.lost.store(false, std::memory_order_relaxed);
});

void install_handler_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction a {};
    gPageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    a.sa_sigaction = on_bus_error;
    a.sa_flags = SA_SIGINFO;
    ::sigemptyset(&a.sa_mask);
    ::sigaction(SIGBUS, &a, &gPrevious);
  });
}

// Enters an image in the table; false when the table is full.
bool enter(void* p, std::size_t bytes, std::string_view name) {
  std::lock_guard lock(gSlotsMutex);
  for (Slot& s : gSlots) {
    if (s.start.load(std::memory_order_relaxed) != 0 || s.lost.load(std::memory_order_relaxed)) continue;
    const std::size_t n = std::min(name.size(), kNameBytes - 1);
    std::memcpy(s.name, name.data(), n);
    s.name[n] = '\0';
    s.bytes.store(bytes, std::memory_order_relaxed);
    s.start.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
    return true;
  }
  return false;
}

}  // namespace

void ask_image(int fd, std::size_t bytes, std::string_view name) {
  tAsk = bytes >= kImageMinBytes && fd >= 0 ? Ask{fd, bytes, name} : Ask{};
}

void* take_image(std::size_t bytes) noexcept {
  const Ask ask = tAsk;
  tAsk = Ask{};
  if (ask.fd < 0 || ask.bytes != bytes) return nullptr;
  install_handler_once();
  // The pages are mapped at once, as a read of the file would bring them in, while the mapping is
  // still read-only (populating a writable private mapping would copy every page); made writable
  // afterwards, a cell the program changes is copied into a page of its own.
  void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, ask.fd, 0);
  if (p == MAP_FAILED) return nullptr;
  if (::mprotect(p, bytes, PROT_READ | PROT_WRITE) != 0 || !enter(p, bytes, ask.name)) {
    ::munmap(p, bytes);
    return nullptr;
  }
  return p;
}

bool release_image(void* p, std::size_t bytes) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  {
    std::lock_guard lock(gSlotsMutex);
    Slot* found = nullptr;
    for (Slot& s : gSlots)
      if (s.start.load(std::memory_order_relaxed) == start &&
          s.bytes.load(std::memory_order_relaxed) == bytes)
        found = &s;
    if (found == nullptr || start == 0) return false;
    found->start.store(0, std::memory_order_release);
  }
  ::munmap(p, bytes);
  return true;
}

void* map_zeros(std::size_t bytes) noexcept {
  if (bytes == 0) return nullptr;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void unmap_zeros(void* p, std::size_t bytes) noexcept {
  if (p != nullptr) ::munmap(p, bytes);
}

bool is_image(const void* p) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  if (start == 0) return false;
  for (const Slot& s : gSlots)
    if (s.start.load(std::memory_order_acquire) == start) return true;
  return false;
}

}  // namespace kestrand::cell_storage

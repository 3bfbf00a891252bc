// The pages mapped for cells: the file images that grids read whole may take as their cells, and
// the anonymous mappings of work bytes (see cell_vector.h).
#include "grid/cell_vector.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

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
  char name[kNameBytes] = {};
};
Slot gSlots[kSlots];
std::mutex gSlotsMutex;  // taken to enter or remove an image, never by the handler

void write_all(int fd, const char* text, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The handler of bus errors that was in place before the images' own.
struct sigaction gPrevious {};

// A page of an image whose file was cut short by another program (or whose disk failed) has no
// cells behind it: the run cannot go on, and says which file it lost instead of dying on a bus
// error. Any other bus error goes to the handler in place before (the access is retried under it).
void on_bus_error(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const Slot& s : gSlots) {
    const std::uintptr_t start = s.start.load(std::memory_order_acquire);
    if (start == 0 || at < start || at - start >= s.bytes.load(std::memory_order_relaxed)) continue;
    static constexpr char kHead[] = " ERROR: the raster file ";
    static constexpr char kTail[] =
        " was cut short by another program while this run held its cells; the run ends here\n";
    write_all(1, kHead, sizeof kHead - 1);
    write_all(1, s.name, ::strnlen(s.name, kNameBytes));
    write_all(1, kTail, sizeof kTail - 1);
    ::_exit(1);
  }
  ::sigaction(SIGBUS, &gPrevious, nullptr);
}

void install_handler_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction a {};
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
    if (s.start.load(std::memory_order_relaxed) != 0) continue;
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

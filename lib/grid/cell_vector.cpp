// The file images that grids read whole may take as their cells (see cell_vector.h).
#include "grid/cell_vector.h"

#include <sys/mman.h>

#include <mutex>

namespace kestrand::cell_storage {

namespace {

struct Ask {
  int fd = -1;
  std::size_t bytes = 0;
};
thread_local Ask tAsk;

struct Image {
  void* start;
  std::size_t bytes;
};

// The images in use, few at any time (one per grid read whole).
std::mutex& images_mutex() {
  static std::mutex m;
  return m;
}
std::vector<Image>& images() {
  static std::vector<Image> v;
  return v;
}

}  // namespace

void ask_image(int fd, std::size_t bytes) {
  tAsk = bytes >= kImageMinBytes && fd >= 0 ? Ask{fd, bytes} : Ask{};
}

void* take_image(std::size_t bytes) noexcept {
  const Ask ask = tAsk;
  tAsk = Ask{};
  if (ask.fd < 0 || ask.bytes != bytes) return nullptr;
  // The pages are mapped at once, as a read of the file would bring them in, while the mapping is
  // still read-only (populating a writable private mapping would copy every page); made writable
  // afterwards, a cell the program changes is copied into a page of its own.
  void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, ask.fd, 0);
  if (p == MAP_FAILED) return nullptr;
  if (::mprotect(p, bytes, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(p, bytes);
    return nullptr;
  }
  try {
    std::lock_guard lock(images_mutex());
    images().push_back({p, bytes});
  } catch (...) {
    ::munmap(p, bytes);
    return nullptr;
  }
  return p;
}

bool release_image(void* p, std::size_t bytes) noexcept {
  {
    std::lock_guard lock(images_mutex());
    std::vector<Image>& v = images();
    auto it = std::find_if(v.begin(), v.end(), [p](const Image& i) { return i.start == p; });
    if (it == v.end() || it->bytes != bytes) return false;
    *it = v.back();
    v.pop_back();
  }
  ::munmap(p, bytes);
  return true;
}

bool is_image(const void* p) noexcept {
  if (p == nullptr) return false;
  std::lock_guard lock(images_mutex());
  const std::vector<Image>& v = images();
  return std::any_of(v.begin(), v.end(), [p](const Image& i) { return i.start == p; });
}

}  // namespace kestrand::cell_storage

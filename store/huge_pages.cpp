// The huge page hint, on Linux's madvise.
#include "store/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace store {

void prefer_huge_pages(void* data, std::size_t size) noexcept {
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (start + size) & ~(huge - 1);
  // Only a hint: a refusal leaves ordinary pages, which work the same.
  if (begin < end) static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
}

}  // namespace store

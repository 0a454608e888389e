// Asking the system for 2 MiB pages under the large buffers of a load and write, which are filled
// once from start to end: one page fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>

namespace store {

// Hints that the whole 2 MiB pages inside [data, data + size) be backed by huge pages. Never
// fails: where the system does not offer them, nothing changes.
void prefer_huge_pages(void* data, std::size_t size) noexcept;

}  // namespace store

#pragma once
// Whole files make buffers of many megabytes. Touching one for the first time costs a page fault
// per 4 KiB page, which on some virtual machines costs more than the decoding itself; asking for
// huge pages cuts the faults 512-fold. Only a hint: where it is not supported nothing changes.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velumen::files {

inline void advise_huge_pages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t length) {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kWorthIt = std::size_t{4} << 20;
  if (length < kWorthIt) return;
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = (reinterpret_cast<std::uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + length) & ~(kPage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// reserve(), with the hint given before any page of the new buffer is touched.
inline void reserve_large(std::string& text, std::size_t capacity) {
  text.reserve(capacity);
  advise_huge_pages(text.data(), text.capacity());
}

}  // namespace velumen::files

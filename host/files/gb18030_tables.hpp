#pragma once
// The WHATWG gb18030 index data, generated at build time from host/files/data/.
#include <cstddef>
#include <cstdint>

namespace velumen::files::gb18030 {

// Two-byte codes: pointer = (lead - 0x81) * 190 + (trail - offset); every pointer is mapped.
inline constexpr std::size_t kIndexSize = 126 * 190;
extern const std::uint16_t kIndex[kIndexSize];

// Four-byte codes: a code point is the entry's code point plus the pointer's distance from the
// last entry at or below it.
struct RangeEntry {
  std::uint32_t pointer;
  std::uint32_t code_point;
};
extern const RangeEntry kRanges[];
extern const std::size_t kRangesSize;

}  // namespace velumen::files::gb18030

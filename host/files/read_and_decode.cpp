#include "files/read_and_decode.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__) && defined(__x86_64__)
#define VELUMEN_SCAN_SSE2 1
#include <emmintrin.h>
#endif

#include "files/decoders.hpp"
#include "files/file_io.hpp"

namespace velumen::files {
namespace {

bool starts_with(std::string_view bytes, std::string_view mark) {
  return bytes.size() >= mark.size() && bytes.compare(0, mark.size(), mark) == 0;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool has_mark(std::string_view bytes) {
  return starts_with(bytes, kUtf8Mark) || starts_with(bytes, kUtf16LeMark) || starts_with(bytes, kUtf16BeMark);
}

using Decoder = Decoded (*)(std::string_view);

// What follows a UTF-16 mark may carry a mark of its own, which then decides the decoder.
Decoded decode_after_mark(std::string_view rest, Decoder fallback) {
  if (starts_with(rest, kUtf8Mark)) return decode_utf8_counted(rest.substr(kUtf8Mark.size()));
  if (starts_with(rest, kUtf16LeMark)) return decode_utf16le_counted(rest.substr(kUtf16LeMark.size()));
  if (starts_with(rest, kUtf16BeMark)) return decode_utf16be_counted(rest.substr(kUtf16BeMark.size()));
  return fallback(rest);
}

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

std::uint64_t load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of each byte of `word` that is below 0x20 (adding 0x60 to the low seven bits
// reaches the high bit from 0x20 up, and no byte carries into the next).
std::uint64_t below_space(std::uint64_t word) {
  return ~(((word & kLow7) + 0x6060606060606060ULL) | word) & kHigh;
}
// The high bit of each byte of `word` that is zero.
std::uint64_t zero_bytes(std::uint64_t word) { return ~(((word & kLow7) + kLow7) | word) & kHigh; }

// Both scans below run on every file opened: sixteen bytes at a time where the processor can,
// eight elsewhere, so that they cost about what the strict UTF-8 test does.

std::size_t count_nuls(std::string_view text) {
  std::size_t count = 0, i = 0;
#ifdef VELUMEN_SCAN_SSE2
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= text.size()) {
    // Per-lane counts as in count_controls, summed every 255 blocks at most.
    __m128i lanes = zero;
    for (int rounds = 0; rounds < 255 && i + 16 <= text.size(); ++rounds, i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, zero));
    }
    const __m128i total = _mm_sad_epu8(lanes, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
  }
#endif
  for (; i + 8 <= text.size(); i += 8) {
    count += static_cast<std::size_t>(std::popcount(zero_bytes(load64(text.data() + i))));
  }
  for (; i < text.size(); ++i) count += text[i] == '\0';
  return count;
}

// Control bytes that text does not use: below 0x20, except TAB, LF, VT, FF, CR and ESC.
constexpr std::array<bool, 32> kNotTextControl = [] {
  std::array<bool, 32> table{};
  table.fill(true);
  for (int allowed : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1B}) table[allowed] = false;
  return table;
}();

struct ControlCount {
  std::size_t others = 0;  // not-text control bytes other than NUL
  std::size_t nuls = 0;
  bool nul_at_even = false;
  bool nul_at_odd = false;
};

void count_byte(ControlCount& count, unsigned char byte, std::size_t offset) {
  if (byte >= 0x20) return;
  if (byte != 0) {
    count.others += kNotTextControl[byte];
    return;
  }
  ++count.nuls;
  (offset % 2 == 0 ? count.nul_at_even : count.nul_at_odd) = true;
}

ControlCount count_controls(std::string_view bytes) {
  ControlCount count;
  std::size_t i = 0;
#ifdef VELUMEN_SCAN_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i last_control = _mm_set1_epi8(0x1F);
  const __m128i tab = _mm_set1_epi8(0x09);
  const __m128i after_tab_to_cr = _mm_set1_epi8(0x0D - 0x09);
  const __m128i escape = _mm_set1_epi8(0x1B);
  // Matches are counted per byte lane (a match is -1, so subtracting it adds one) and summed
  // into 64-bit totals before a lane can overflow.
  __m128i others_lanes = zero, nul_lanes = zero, others_total = zero, nul_total = zero, nul_seen = zero;
  int rounds = 0;
  auto fold = [&] {
    others_total = _mm_add_epi64(others_total, _mm_sad_epu8(others_lanes, zero));
    nul_total = _mm_add_epi64(nul_total, _mm_sad_epu8(nul_lanes, zero));
    others_lanes = nul_lanes = zero;
    rounds = 0;
  };
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    // Unsigned comparisons by way of the minimum: x <= 0x1F, and x - 9 <= 4 (TAB to CR).
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, last_control), block);
    const __m128i from_tab = _mm_sub_epi8(block, tab);
    const __m128i spacing = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, after_tab_to_cr), from_tab);
    const __m128i nul = _mm_cmpeq_epi8(block, zero);
    const __m128i kept = _mm_or_si128(_mm_or_si128(spacing, _mm_cmpeq_epi8(block, escape)), nul);
    others_lanes = _mm_sub_epi8(others_lanes, _mm_andnot_si128(kept, control));
    nul_lanes = _mm_sub_epi8(nul_lanes, nul);
    nul_seen = _mm_or_si128(nul_seen, nul);
    if (++rounds == 255) fold();
  }
  fold();
  auto sum = [](__m128i total) {
    return static_cast<std::size_t>(_mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
  };
  count.others = sum(others_total);
  count.nuls = sum(nul_total);
  // Blocks start at even offsets, so lane k of a block has the parity of k.
  const auto nul_bits_seen = static_cast<unsigned>(_mm_movemask_epi8(nul_seen));
  count.nul_at_even = (nul_bits_seen & 0x5555u) != 0;
  count.nul_at_odd = (nul_bits_seen & 0xAAAAu) != 0;
#endif
  // Text has a control byte (a line break) every few words; only those words are looked into.
  for (; i + 8 <= bytes.size(); i += 8) {
    if (below_space(load64(bytes.data() + i)) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k) count_byte(count, static_cast<unsigned char>(bytes[k]), k);
  }
  for (; i < bytes.size(); ++i) count_byte(count, static_cast<unsigned char>(bytes[i]), i);
  return count;
}

DecodedText counted(Decoded decoded, std::string_view encoding) {
  DecodedText text{std::move(decoded.text), encoding, decoded.replaced, 0};
  text.nuls = count_nuls(text.text);
  return text;
}

}  // namespace

DecodedText decode_file_bytes(std::string bytes) {
  const std::string_view view(bytes);
  if (starts_with(view, kUtf8Mark)) {
    return counted(decode_utf8_counted(view.substr(kUtf8Mark.size())), label::kUtf8Bom);
  }
  if (starts_with(view, kUtf16LeMark)) {
    return counted(decode_after_mark(view.substr(kUtf16LeMark.size()), decode_utf16le_counted), label::kUtf16Le);
  }
  if (starts_with(view, kUtf16BeMark)) {
    return counted(decode_after_mark(view.substr(kUtf16BeMark.size()), decode_utf16be_counted), label::kUtf16Be);
  }
  if (is_well_formed_utf8(view)) {
    const std::size_t nuls = count_nuls(view);
    return {std::move(bytes), label::kUtf8, 0, nuls};
  }
  return counted(decode_gb18030_counted(view), label::kGb18030);
}

std::optional<std::string> not_text_reason(std::string_view bytes) {
  if (bytes.empty() || has_mark(bytes)) return std::nullopt;
  const ControlCount count = count_controls(bytes);
  const bool nuls_of_one_parity = !(count.nul_at_even && count.nul_at_odd);
  const std::uint64_t controls = count.others + (nuls_of_one_parity ? 0 : count.nuls);
  if (controls * 10 < bytes.size()) return std::nullopt;
  const std::uint64_t percent = (controls * 200 + bytes.size()) / (2 * bytes.size());  // rounded
  return "这不是文本文件：约 " + std::to_string(percent) + "% 的字节是控制字符";
}

Result<DecodedText> read_and_decode(const std::string& path) {
  try {
    Result<std::string> bytes = read_whole_file(path, kMaxTextFileBytes);
    if (!bytes) return Error{bytes.error()};
    if (auto reason = not_text_reason(*bytes)) return Error{std::move(*reason)};
    return decode_file_bytes(std::move(bytes).value());
  } catch (const std::bad_alloc&) {
    return Error{std::string(kOutOfMemory)};
  } catch (const std::length_error&) {
    return Error{std::string(kOutOfMemory)};
  }
}

}  // namespace velumen::files

#include "files/decoders.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "files/gb18030_tables.hpp"
#include "files/large_buffers.hpp"

namespace velumen::files {
namespace {

using Byte = std::uint8_t;

constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t load64(const Byte* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Index, in memory order, of the first byte of `word` whose mask bits are set (mask != 0).
unsigned first_marked_byte(std::uint64_t mask) {
  return (kLittleEndian ? std::countr_zero(mask) : std::countl_zero(mask)) / 8;
}

// Decoders write into a small buffer that stays in the cache and append it to the result in
// blocks: the result never has to be zero-filled first, and appending stays cheap.
class Sink {
 public:
  // Each step of a decoder writes at most this many bytes before checking for room again.
  static constexpr std::size_t kMaxStep = 32;

  explicit Sink(std::string& out) : out_(out) {}

  Byte* begin() { return buffer_.data(); }
  Byte* limit() { return buffer_.data() + buffer_.size() - kMaxStep; }
  // Appends [begin, end) to the result; returns the start of the emptied buffer.
  Byte* flush(Byte* end) {
    out_.append(reinterpret_cast<const char*>(buffer_.data()), end - buffer_.data());
    return buffer_.data();
  }

 private:
  std::string& out_;
  std::array<Byte, 16384> buffer_;
};

// Every U+FFFD a decoder writes for malformed input goes through here and is counted: the count
// is what was lost, which counting U+FFFD in the text cannot tell from one the file really holds.
Byte* put_replacement(Byte* o, std::size_t& replaced) {
  ++replaced;
  o[0] = 0xEF;
  o[1] = 0xBF;
  o[2] = 0xBD;
  return o + 3;
}

Byte* put_code_point(Byte* o, std::uint32_t cp) {
  if (cp < 0x80) {
    *o++ = static_cast<Byte>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<Byte>(0xC0 | (cp >> 6));
    *o++ = static_cast<Byte>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = static_cast<Byte>(0xE0 | (cp >> 12));
    *o++ = static_cast<Byte>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<Byte>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<Byte>(0xF0 | (cp >> 18));
    *o++ = static_cast<Byte>(0x80 | ((cp >> 12) & 0x3F));
    *o++ = static_cast<Byte>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<Byte>(0x80 | (cp & 0x3F));
  }
  return o;
}

// First byte at or after p that is not ASCII, or end. Most text is long ASCII runs, so it is
// tested 32 bytes at a time.
const Byte* skip_ascii(const Byte* p, const Byte* end) {
  while (end - p >= 32) {
    const std::uint64_t a = load64(p), b = load64(p + 8), c = load64(p + 16), d = load64(p + 24);
    if (((a | b | c | d) & kHighBits) != 0) {
      if ((a & kHighBits) != 0) return p + first_marked_byte(a & kHighBits);
      if ((b & kHighBits) != 0) return p + 8 + first_marked_byte(b & kHighBits);
      if ((c & kHighBits) != 0) return p + 16 + first_marked_byte(c & kHighBits);
      return p + 24 + first_marked_byte(d & kHighBits);
    }
    p += 32;
  }
  while (end - p >= 8) {
    const std::uint64_t a = load64(p) & kHighBits;
    if (a != 0) return p + first_marked_byte(a);
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

// ---- UTF-8 -------------------------------------------------------------------------------

struct Utf8Step {
  std::size_t length;  // bytes of the sequence, or of its maximal ill-formed prefix
  bool ok;
};

// The sequence starting at the non-ASCII byte *p. A malformed sequence reports the bytes that
// make up one replacement: the lead and the continuation bytes accepted so far; the byte that
// broke it is left for the next step. A sequence cut off by the end consumes everything left.
Utf8Step utf8_step(const Byte* p, const Byte* end) {
  const Byte lead = p[0];
  std::size_t need;
  Byte lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lower = 0xA0;       // overlong
    else if (lead == 0xED) upper = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lower = 0x90;       // overlong
    else if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
  } else {
    return {1, false};
  }
  const std::size_t available = static_cast<std::size_t>(end - p) - 1;
  if (available == 0 || p[1] < lower || p[1] > upper) return {1, false};
  for (std::size_t k = 2; k <= need; ++k) {
    if (k > available || (p[k] & 0xC0) != 0x80) return {k, false};
  }
  return {need + 1, true};
}

Decoded decode_utf8_with_replacement(std::string_view bytes) {
  const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  Decoded decoded;
  std::string& out = decoded.text;
  std::size_t& replaced = decoded.replaced;
  reserve_large(out, bytes.size() + bytes.size() / 8 + 16);
  Sink sink(out);
  Byte* o = sink.begin();
  Byte* const limit = sink.limit();
  while (p < end) {
    if (o > limit) o = sink.flush(o);
    if (*p < 0x80) {
      // At most one step's worth, so a long run is never scanned more than once.
      const std::size_t left = static_cast<std::size_t>(end - p);
      if (left >= Sink::kMaxStep) {
        std::memcpy(o, p, Sink::kMaxStep);  // the sink has room; only the ASCII part is kept
        const auto run = static_cast<std::size_t>(skip_ascii(p, p + Sink::kMaxStep) - p);
        o += run;
        p += run;
      } else {
        *o++ = *p++;
      }
      continue;
    }
    const Utf8Step step = utf8_step(p, end);
    if (step.ok) {
      std::memcpy(o, p, step.length);
      o += step.length;
    } else {
      o = put_replacement(o, replaced);
    }
    p += step.length;
  }
  sink.flush(o);
  return decoded;
}

// ---- UTF-16 ------------------------------------------------------------------------------

template <bool kBigEndian>
std::uint32_t load_unit(const Byte* p) {
  return kBigEndian ? (std::uint32_t{p[0]} << 8) | p[1] : (std::uint32_t{p[1]} << 8) | p[0];
}

// Four code units loaded as one little-endian word: the bits that make a unit non-ASCII.
template <bool kBigEndian>
constexpr std::uint64_t kUnitNotAscii = kBigEndian ? 0x80FF80FF80FF80FFULL : 0xFF80FF80FF80FF80ULL;

// The value bytes of four ASCII units loaded as one little-endian word, packed in memory order.
template <bool kBigEndian>
std::uint32_t pack_ascii_units(std::uint64_t word) {
  if constexpr (kBigEndian) word >>= 8;  // value bytes are the odd ones
  word = (word | (word >> 8)) & 0x0000FFFF0000FFFFULL;
  return static_cast<std::uint32_t>(word | (word >> 16));
}

template <bool kBigEndian>
Decoded decode_utf16(std::string_view bytes) {
  const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  Decoded decoded;
  std::string& out = decoded.text;
  std::size_t& replaced = decoded.replaced;
  // Two bytes become at most three, a lone final byte one replacement: this is an upper bound.
  reserve_large(out, bytes.size() / 2 * 3 + 4);
  Sink sink(out);
  Byte* o = sink.begin();
  Byte* const limit = sink.limit();
  [[maybe_unused]] constexpr std::uint64_t kNotAscii = kUnitNotAscii<kBigEndian>;
  while (p < end) {
    if (o > limit) o = sink.flush(o);
#ifdef __SSE2__
    if (end - p >= 32) {
      // Sixteen units at once: pack them to bytes and keep as many as lead with ASCII.
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      if constexpr (kBigEndian) {
        a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
        b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
      }
      const __m128i not_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
      const __m128i zero = _mm_setzero_si128();
      const __m128i ascii = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(a, not_ascii), zero),
                                            _mm_cmpeq_epi16(_mm_and_si128(b, not_ascii), zero));
      const auto run = static_cast<std::size_t>(
          std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(ascii))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
      o += run;
      p += 2 * run;
      if (run == 16) continue;
    }
#else
    if (kLittleEndian && end - p >= 16) {
      const std::uint64_t a = load64(p), b = load64(p + 8);
      if (((a | b) & kNotAscii) == 0) {
        const std::uint32_t low = pack_ascii_units<kBigEndian>(a);
        const std::uint32_t high = pack_ascii_units<kBigEndian>(b);
        std::memcpy(o, &low, 4);
        std::memcpy(o + 4, &high, 4);
        o += 8;
        p += 16;
        continue;
      }
    }
#endif
    if (end - p < 2) {  // a lone final byte
      o = put_replacement(o, replaced);
      break;
    }
    std::uint32_t unit = load_unit<kBigEndian>(p);
    if (unit >= 0x800 && (unit < 0xD800 || unit > 0xDFFF)) {
      // Text in other scripts comes in runs of three-byte characters: stay here for the run.
      do {
        o[0] = static_cast<Byte>(0xE0 | (unit >> 12));
        o[1] = static_cast<Byte>(0x80 | ((unit >> 6) & 0x3F));
        o[2] = static_cast<Byte>(0x80 | (unit & 0x3F));
        o += 3;
        p += 2;
        if (end - p < 2 || o > limit) break;
        unit = load_unit<kBigEndian>(p);
      } while (unit >= 0x800 && (unit < 0xD800 || unit > 0xDFFF));
      continue;
    }
    if (unit < 0xD800 || unit > 0xDFFF) {
      o = put_code_point(o, unit);
      p += 2;
    } else if (unit <= 0xDBFF) {
      if (end - p < 4) {  // a lead surrogate at the end, perhaps with one byte after it: one error
        o = put_replacement(o, replaced);
        break;
      }
      const std::uint32_t next = load_unit<kBigEndian>(p + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        o = put_code_point(o, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        p += 4;
      } else {
        o = put_replacement(o, replaced);  // the unit after it is decoded on its own
        p += 2;
      }
    } else {
      o = put_replacement(o, replaced);  // a trail surrogate without a lead
      p += 2;
    }
  }
  sink.flush(o);
  return decoded;
}

// ---- gb18030 -----------------------------------------------------------------------------

constexpr std::uint32_t kNoCodePoint = 0xFFFFFFFF;

// The WHATWG "index gb18030 ranges code point".
std::uint32_t ranges_code_point(std::uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return kNoCodePoint;
  if (pointer == 7457) return 0xE7C7;
  const gb18030::RangeEntry* first = gb18030::kRanges;
  const gb18030::RangeEntry* last = gb18030::kRanges + gb18030::kRangesSize;
  const auto* after = std::upper_bound(first, last, pointer, [](std::uint32_t value, const auto& entry) {
    return value < entry.pointer;
  });
  const gb18030::RangeEntry& entry = *(after - 1);  // the table starts at pointer 0
  return entry.code_point + (pointer - entry.pointer);
}

// Two-byte codes by (lead & 0x7F) << 8 | trail, each entry holding the UTF-8 bytes in memory
// order and their count; 0 marks anything that is not a valid two-byte code.
using TwoByteTable = std::array<std::uint32_t, 128 * 256>;

std::uint32_t pack_utf8(std::uint32_t cp) {
  Byte bytes[4] = {};
  const auto length = static_cast<std::uint32_t>(put_code_point(bytes, cp) - bytes);
  if (kLittleEndian) {
    return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) | (length << 24);
  }
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | length;
}

std::uint32_t packed_length(std::uint32_t entry) { return kLittleEndian ? entry >> 24 : entry & 0xFF; }

const TwoByteTable& two_byte_table() {
  static const TwoByteTable table = [] {
    TwoByteTable t{};
    for (std::uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
      for (std::uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const std::uint32_t offset = trail < 0x7F ? 0x40 : 0x41;
        const std::uint32_t pointer = (lead - 0x81) * 190 + (trail - offset);
        t[((lead & 0x7F) << 8) | trail] = pack_utf8(gb18030::kIndex[pointer]);
      }
    }
    return t;
  }();
  return table;
}

bool in_range(Byte b, Byte low, Byte high) { return b >= low && b <= high; }

// Everything the two-byte table does not cover, for the non-ASCII byte at *p. Returns where the
// next step starts.
const Byte* gb18030_slow_step(const Byte* p, const Byte* end, Byte*& o, std::size_t& replaced) {
  const Byte first = p[0];
  if (first == 0x80) {  // the single byte the standard maps to the euro sign
    o = put_code_point(o, 0x20AC);
    return p + 1;
  }
  if (first == 0xFF || end - p < 2) {  // not a lead byte, or a lead cut off by the end
    o = put_replacement(o, replaced);
    return first == 0xFF ? p + 1 : end;
  }
  const Byte second = p[1];
  if (!in_range(second, 0x30, 0x39)) {
    // A lead with a trail that is no trail: an ASCII byte is decoded again on its own.
    o = put_replacement(o, replaced);
    return second < 0x80 ? p + 1 : p + 2;
  }
  // Four-byte form. An unfinished sequence at the end is one error for all of it; a wrong byte
  // inside it is one error for the lead, and decoding resumes at the digit after the lead.
  if (end - p < 3) return o = put_replacement(o, replaced), end;
  const Byte third = p[2];
  if (!in_range(third, 0x81, 0xFE)) return o = put_replacement(o, replaced), p + 1;
  if (end - p < 4) return o = put_replacement(o, replaced), end;
  const Byte fourth = p[3];
  if (!in_range(fourth, 0x30, 0x39)) return o = put_replacement(o, replaced), p + 1;
  const std::uint32_t pointer = (first - 0x81) * 12600u + (second - 0x30) * 1260u +
                                (third - 0x81) * 10u + (fourth - 0x30);
  const std::uint32_t cp = ranges_code_point(pointer);
  // A well-shaped sequence without a code point is one error for its four bytes.
  o = cp == kNoCodePoint ? put_replacement(o, replaced) : put_code_point(o, cp);
  return p + 4;
}

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELUMEN_UTF8_AVX2 1
#endif

#ifdef VELUMEN_UTF8_AVX2
namespace {

// Strict UTF-8 checking 32 bytes at a time. Every fault shows in some pair of adjacent bytes,
// as a condition on the first byte's high nibble, its low nibble and the second byte's high
// nibble; three 16-entry lookups, ANDed, give one bit per kind of fault. The one thing pairs
// cannot see, a continuation byte that the lead two or three bytes back does or does not call
// for, is settled by comparing "two continuations in a row" with those leads.
namespace pair_fault {
constexpr std::uint8_t kTooShort = 1 << 0;   // lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;    // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 90..BF, F5..FF 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0..C1 continuation
// Shares a bit: both rules have the same first high nibble (F) and second high nibble (8), so
// their union is still one AND of three lookups.
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
constexpr std::uint8_t kTwoContinuations = 1 << 7;
}  // namespace pair_fault

struct PairRule {
  std::uint8_t bit;
  std::uint16_t first_high, first_low, second_high;  // sets of nibble values
};

constexpr std::uint16_t nibbles(int from, int to) {
  std::uint16_t set = 0;
  for (int n = from; n <= to; ++n) set |= static_cast<std::uint16_t>(1u << n);
  return set;
}

constexpr PairRule kPairRules[] = {
    {pair_fault::kTooShort, nibbles(0xC, 0xF), nibbles(0, 0xF), nibbles(0, 7) | nibbles(0xC, 0xF)},
    {pair_fault::kTooLong, nibbles(0, 7), nibbles(0, 0xF), nibbles(8, 0xB)},
    {pair_fault::kOverlong2, nibbles(0xC, 0xC), nibbles(0, 1), nibbles(8, 0xB)},
    {pair_fault::kOverlong3, nibbles(0xE, 0xE), nibbles(0, 0), nibbles(8, 9)},
    {pair_fault::kSurrogate, nibbles(0xE, 0xE), nibbles(0xD, 0xD), nibbles(0xA, 0xB)},
    {pair_fault::kOverlong4, nibbles(0xF, 0xF), nibbles(0, 0), nibbles(8, 8)},
    {pair_fault::kTooLarge1000, nibbles(0xF, 0xF), nibbles(5, 0xF), nibbles(8, 8)},
    {pair_fault::kTooLarge, nibbles(0xF, 0xF), nibbles(4, 0xF), nibbles(9, 0xB)},
    {pair_fault::kTwoContinuations, nibbles(8, 0xB), nibbles(0, 0xF), nibbles(8, 0xB)},
};

enum class Nibble { FirstHigh, FirstLow, SecondHigh };

constexpr std::array<std::uint8_t, 16> pair_table(Nibble which) {
  std::array<std::uint8_t, 16> table{};
  for (const PairRule& rule : kPairRules) {
    const std::uint16_t set = which == Nibble::FirstHigh  ? rule.first_high
                              : which == Nibble::FirstLow ? rule.first_low
                                                          : rule.second_high;
    for (int n = 0; n < 16; ++n) {
      if (set & (1u << n)) table[n] |= rule.bit;
    }
  }
  return table;
}

constexpr auto kFirstHigh = pair_table(Nibble::FirstHigh);
constexpr auto kFirstLow = pair_table(Nibble::FirstLow);
constexpr auto kSecondHigh = pair_table(Nibble::SecondHigh);

__attribute__((target("avx2"))) __m256i broadcast_table(const std::array<std::uint8_t, 16>& table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// The block shifted by n bytes, with the last n bytes of the previous block in front.
template <int n>
__attribute__((target("avx2"))) __m256i previous_bytes(__m256i block, __m256i previous) {
  return _mm256_alignr_epi8(block, _mm256_permute2x128_si256(previous, block, 0x21), 16 - n);
}

__attribute__((target("avx2"))) bool is_well_formed_utf8_avx2(const Byte* p, std::size_t size) {
  const __m256i first_high = broadcast_table(kFirstHigh);
  const __m256i first_low = broadcast_table(kFirstLow);
  const __m256i second_high = broadcast_table(kSecondHigh);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  __m256i error = _mm256_setzero_si256();
  __m256i previous = _mm256_setzero_si256();

  auto check = [&](__m256i block) __attribute__((target("avx2"))) {
    const __m256i prev1 = previous_bytes<1>(block, previous);
    const __m256i faults = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(first_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_nibble)),
            _mm256_shuffle_epi8(first_low, _mm256_and_si256(prev1, low_nibble))),
        _mm256_shuffle_epi8(second_high, _mm256_and_si256(_mm256_srli_epi16(block, 4), low_nibble)));
    // Bit 7 where a lead two places back (E0 and up) or three places back (F0 and up) calls for
    // this byte to be a continuation after a continuation.
    const __m256i third = _mm256_subs_epu8(previous_bytes<2>(block, previous), _mm256_set1_epi8(0xE0 - 0x80));
    const __m256i fourth = _mm256_subs_epu8(previous_bytes<3>(block, previous), _mm256_set1_epi8(0xF0 - 0x80));
    const __m256i wanted = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(faults, wanted));
    previous = block;
  };

  // Every block is checked in full: skipping ASCII blocks is faster on pure ASCII, but text with
  // scattered non-ASCII characters then pays a mispredicted branch every few blocks.
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    check(block);
    if (!_mm256_testz_si256(error, error)) return false;
  }
  // The rest, padded with zeros: a sequence cut off by the end then meets a non-continuation.
  alignas(32) Byte tail[32] = {};
  if (size > i) std::memcpy(tail, p + i, size - i);
  check(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  return _mm256_testz_si256(error, error);
}

bool have_avx2() {
  static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return have;
}

}  // namespace
#endif

namespace detail {

bool is_well_formed_utf8_scalar(std::string_view bytes) noexcept {
  const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  for (;;) {
    p = skip_ascii(p, end);
    if (p == end) return true;
    // Text that is mostly non-ASCII stays in this loop.
    do {
      const Utf8Step step = utf8_step(p, end);
      if (!step.ok) return false;
      p += step.length;
    } while (p < end && *p >= 0x80);
  }
}

}  // namespace detail

bool is_well_formed_utf8(std::string_view bytes) noexcept {
#ifdef VELUMEN_UTF8_AVX2
  if (have_avx2()) return is_well_formed_utf8_avx2(reinterpret_cast<const Byte*>(bytes.data()), bytes.size());
#endif
  return detail::is_well_formed_utf8_scalar(bytes);
}

Decoded decode_utf8_counted(std::string_view bytes) {
  // Most input is well-formed: one fast check, then a plain copy of exactly the right size.
  if (is_well_formed_utf8(bytes)) {
    Decoded decoded;
    reserve_large(decoded.text, bytes.size());
    decoded.text.assign(bytes);
    return decoded;
  }
  return decode_utf8_with_replacement(bytes);
}

Decoded decode_utf16le_counted(std::string_view bytes) { return decode_utf16<false>(bytes); }
Decoded decode_utf16be_counted(std::string_view bytes) { return decode_utf16<true>(bytes); }

Decoded decode_gb18030_counted(std::string_view bytes) {
  const TwoByteTable& table = two_byte_table();
  const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  Decoded decoded;
  std::string& out = decoded.text;
  std::size_t& replaced = decoded.replaced;
  // Exact for two-byte text; pathological input (many single bad bytes) makes the string grow.
  reserve_large(out, bytes.size() + bytes.size() / 2 + 16);
  Sink sink(out);
  Byte* o = sink.begin();
  Byte* const limit = sink.limit();
  while (p < end) {
    if (o > limit) o = sink.flush(o);
    const Byte lead = *p;
    if (lead < 0x80) {
      if (end - p >= 16) {
        const std::uint64_t a = load64(p), b = load64(p + 8);
        std::memcpy(o, p, 16);  // the sink has room; only the ASCII part is kept
        std::uint64_t high = a & kHighBits;
        const std::size_t run = high != 0 ? first_marked_byte(high)
                                : (high = b & kHighBits) != 0 ? 8 + first_marked_byte(high)
                                                              : 16;
        o += run;
        p += run;
      } else {
        *o++ = lead;
        ++p;
      }
      continue;
    }
    if (end - p >= 2) {
      const std::uint32_t entry = table[((lead & 0x7Fu) << 8) | p[1]];
      if (entry != 0) {
        std::memcpy(o, &entry, 4);  // writes one byte past the text; the sink has room
        o += packed_length(entry);
        p += 2;
        continue;
      }
    }
    p = gb18030_slow_step(p, end, o, replaced);
  }
  sink.flush(o);
  return decoded;
}

std::string decode_utf8(std::string_view bytes) { return decode_utf8_counted(bytes).text; }
std::string decode_utf16le(std::string_view bytes) { return decode_utf16le_counted(bytes).text; }
std::string decode_utf16be(std::string_view bytes) { return decode_utf16be_counted(bytes).text; }
std::string decode_gb18030(std::string_view bytes) { return decode_gb18030_counted(bytes).text; }

}  // namespace velumen::files

#include "files/decoders.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

  Sink(std::string& out) : out_(out) {}  // NOLINT: implicit is fine here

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

Byte* put_replacement(Byte* o) {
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
// tested sixteen bytes at a time.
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

std::string decode_utf8_with_replacement(std::string_view bytes) {
  const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  std::string out;
  reserve_large(out, bytes.size() + bytes.size() / 8 + 16);
  Sink sink(out);
  Byte* o = sink.begin();
  Byte* const limit = sink.limit();
  while (p < end) {
    if (o > limit) o = sink.flush(o);
    if (*p < 0x80) {
      const Byte* run_end = std::min(skip_ascii(p, end), p + Sink::kMaxStep);
      std::memcpy(o, p, run_end - p);
      o += run_end - p;
      p = run_end;
      continue;
    }
    const Utf8Step step = utf8_step(p, end);
    if (step.ok) {
      std::memcpy(o, p, step.length);
      o += step.length;
    } else {
      o = put_replacement(o);
    }
    p += step.length;
  }
  sink.flush(o);
  return out;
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
std::string decode_utf16(std::string_view bytes) {
  const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  std::string out;
  // Two bytes become at most three, a lone final byte one replacement: this is an upper bound.
  reserve_large(out, bytes.size() / 2 * 3 + 4);
  Sink sink(out);
  Byte* o = sink.begin();
  Byte* const limit = sink.limit();
  constexpr std::uint64_t kNotAscii = kUnitNotAscii<kBigEndian>;
  while (p < end) {
    if (o > limit) o = sink.flush(o);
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
    if (end - p < 2) {  // a lone final byte
      o = put_replacement(o);
      break;
    }
    const std::uint32_t unit = load_unit<kBigEndian>(p);
    if (unit < 0xD800 || unit > 0xDFFF) {
      o = put_code_point(o, unit);
      p += 2;
    } else if (unit <= 0xDBFF) {
      if (end - p < 4) {  // a lead surrogate at the end, perhaps with one byte after it: one error
        o = put_replacement(o);
        break;
      }
      const std::uint32_t next = load_unit<kBigEndian>(p + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        o = put_code_point(o, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        p += 4;
      } else {
        o = put_replacement(o);  // the unit after it is decoded on its own
        p += 2;
      }
    } else {
      o = put_replacement(o);  // a trail surrogate without a lead
      p += 2;
    }
  }
  sink.flush(o);
  return out;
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
const Byte* gb18030_slow_step(const Byte* p, const Byte* end, Byte*& o) {
  const Byte first = p[0];
  if (first == 0x80) {  // the single byte the standard maps to the euro sign
    o = put_code_point(o, 0x20AC);
    return p + 1;
  }
  if (first == 0xFF || end - p < 2) {  // not a lead byte, or a lead cut off by the end
    o = put_replacement(o);
    return first == 0xFF ? p + 1 : end;
  }
  const Byte second = p[1];
  if (!in_range(second, 0x30, 0x39)) {
    // A lead with a trail that is no trail: an ASCII byte is decoded again on its own.
    o = put_replacement(o);
    return second < 0x80 ? p + 1 : p + 2;
  }
  // Four-byte form. An unfinished sequence at the end is one error for all of it; a wrong byte
  // inside it is one error for the lead, and decoding resumes at the digit after the lead.
  if (end - p < 3) return o = put_replacement(o), end;
  const Byte third = p[2];
  if (!in_range(third, 0x81, 0xFE)) return o = put_replacement(o), p + 1;
  if (end - p < 4) return o = put_replacement(o), end;
  const Byte fourth = p[3];
  if (!in_range(fourth, 0x30, 0x39)) return o = put_replacement(o), p + 1;
  const std::uint32_t pointer = (first - 0x81) * 12600u + (second - 0x30) * 1260u +
                                (third - 0x81) * 10u + (fourth - 0x30);
  const std::uint32_t cp = ranges_code_point(pointer);
  // A well-shaped sequence without a code point is one error for its four bytes.
  o = cp == kNoCodePoint ? put_replacement(o) : put_code_point(o, cp);
  return p + 4;
}

}  // namespace

bool is_well_formed_utf8(std::string_view bytes) noexcept {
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

std::string decode_utf8(std::string_view bytes) {
  // Most input is well-formed: one fast check, then a plain copy of exactly the right size.
  if (is_well_formed_utf8(bytes)) {
    std::string text;
    reserve_large(text, bytes.size());
    text.assign(bytes);
    return text;
  }
  return decode_utf8_with_replacement(bytes);
}

std::string decode_utf16le(std::string_view bytes) { return decode_utf16<false>(bytes); }
std::string decode_utf16be(std::string_view bytes) { return decode_utf16<true>(bytes); }

std::string decode_gb18030(std::string_view bytes) {
  const TwoByteTable& table = two_byte_table();
  const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  std::string out;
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
    p = gb18030_slow_step(p, end, o);
  }
  sink.flush(o);
  return out;
}

}  // namespace velumen::files

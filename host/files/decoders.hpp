#pragma once
// The text decoders behind read-and-decode. Each behaves as the WHATWG Encoding Standard's
// decoder in replacement mode (every malformed sequence becomes one U+FFFD, decoding never stops
// early) and produces UTF-8. No byte-order mark is looked at or removed here.
//
// The decoders may throw std::bad_alloc and nothing else.
#include <cstddef>
#include <string>
#include <string_view>

namespace velumen::files {

struct Decoded {
  std::string text;           // UTF-8
  std::size_t replaced = 0;   // the U+FFFD put in for malformed input, one per malformed sequence
};

// Well-formed per the Unicode standard: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool is_well_formed_utf8(std::string_view bytes) noexcept;

Decoded decode_utf8_counted(std::string_view bytes);
Decoded decode_utf16le_counted(std::string_view bytes);
Decoded decode_utf16be_counted(std::string_view bytes);
Decoded decode_gb18030_counted(std::string_view bytes);

// The same, the text alone.
std::string decode_utf8(std::string_view bytes);
std::string decode_utf16le(std::string_view bytes);
std::string decode_utf16be(std::string_view bytes);
std::string decode_gb18030(std::string_view bytes);

namespace detail {
// The portable strict test; is_well_formed_utf8 uses a vector version where the processor has
// one. Exposed so tests can hold the two against each other.
bool is_well_formed_utf8_scalar(std::string_view bytes) noexcept;
}  // namespace detail

}  // namespace velumen::files

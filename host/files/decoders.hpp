#pragma once
// The text decoders behind read-and-decode. Each behaves as the WHATWG Encoding Standard's
// decoder in replacement mode (every malformed sequence becomes one U+FFFD, decoding never stops
// early) and produces UTF-8. No byte-order mark is looked at or removed here.
//
// The decoders may throw std::bad_alloc and nothing else.
#include <string>
#include <string_view>

namespace velumen::files {

// Well-formed per the Unicode standard: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool is_well_formed_utf8(std::string_view bytes) noexcept;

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

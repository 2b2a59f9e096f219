#pragma once
// read-and-decode: the whole file, the encoding chosen by byte-order mark or strict UTF-8 test,
// and the text as UTF-8 with the label that names the choice and what the decoding lost.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace velumen::files {

namespace label {
inline constexpr std::string_view kUtf8 = "UTF-8";
inline constexpr std::string_view kUtf8Bom = "UTF-8 BOM";
inline constexpr std::string_view kUtf16Le = "UTF-16 LE";
inline constexpr std::string_view kUtf16Be = "UTF-16 BE";
inline constexpr std::string_view kGb18030 = "GB18030";
}  // namespace label

struct DecodedText {
  std::string text;            // UTF-8
  std::string_view encoding;   // one of the labels above
  std::size_t replaced = 0;    // U+FFFD the decoder put in for malformed input
  std::size_t nuls = 0;        // U+0000 in the text
};

// The decision and the decoding, on bytes already read. Takes the bytes so that well-formed
// UTF-8 becomes the text without a copy. May throw std::bad_alloc.
DecodedText decode_file_bytes(std::string bytes);

// Errors: the system's "... (os error N)" text, or "out of memory".
Result<DecodedText> read_and_decode(const std::string& path);

}  // namespace velumen::files

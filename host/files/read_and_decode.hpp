#pragma once
// read-and-decode: the whole file, the encoding chosen by byte-order mark or strict UTF-8 test,
// and the text as UTF-8 with the label that names the choice and what the decoding lost.
#include <cstddef>
#include <optional>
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

// Why bytes without a byte-order mark are no text, or nothing when they may be: when the control
// bytes that text does not use (below 0x20, except TAB, LF, VT, FF, CR and ESC) make up at least a
// tenth of them. NUL counts among them, unless every NUL stands at an even offset or every one at
// an odd one: that is UTF-16 without a mark, which opens.
// The text: "这不是文本文件：约 N% 的字节是控制字符".
std::optional<std::string> not_text_reason(std::string_view bytes);

// Errors: the system's "... (os error N)" text, "out of memory", a file that is not a regular
// file (not_regular_text), longer than kMaxTextFileBytes (too_large_text) or not text
// (not_text_reason).
Result<DecodedText> read_and_decode(const std::string& path);

}  // namespace velumen::files

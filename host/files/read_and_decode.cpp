/*
 * Turns raw file bytes into UTF-8 text and a label for the encoding found. Byte-order marks are
 * tested first, then strict UTF-8, and GB18030 takes whatever is left, so the choice itself
 * rejects no input. The disk read is put in front of this, and a failed allocation in either step
 * becomes an ordinary error result.
 */
#include "files/read_and_decode.hpp"

#include <new>
#include <stdexcept>
#include <utility>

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

using Decoder = std::string (*)(std::string_view);

// What follows a UTF-16 mark may carry a mark of its own, which then decides the decoder.
std::string decode_after_mark(std::string_view rest, Decoder fallback) {
  if (starts_with(rest, kUtf8Mark)) return decode_utf8(rest.substr(kUtf8Mark.size()));
  if (starts_with(rest, kUtf16LeMark)) return decode_utf16le(rest.substr(kUtf16LeMark.size()));
  if (starts_with(rest, kUtf16BeMark)) return decode_utf16be(rest.substr(kUtf16BeMark.size()));
  return fallback(rest);
}

}  // namespace

DecodedText decode_file_bytes(std::string bytes) {
  const std::string_view view(bytes);
  if (starts_with(view, kUtf8Mark)) return {decode_utf8(view.substr(kUtf8Mark.size())), label::kUtf8Bom};
  // The label names the outer mark even when an inner one picks the decoder: FF FE EF BB BF 41 is
  // decoded as UTF-8 from 41 on, yet labelled UTF-16 LE.
  if (starts_with(view, kUtf16LeMark)) {
    return {decode_after_mark(view.substr(kUtf16LeMark.size()), decode_utf16le), label::kUtf16Le};
  }
  if (starts_with(view, kUtf16BeMark)) {
    return {decode_after_mark(view.substr(kUtf16BeMark.size()), decode_utf16be), label::kUtf16Be};
  }
  // view points into bytes, so bytes may be moved from only on a path that does not use view
  // again.
  if (is_well_formed_utf8(view)) return {std::move(bytes), label::kUtf8};
  return {decode_gb18030(view), label::kGb18030};
}

Result<DecodedText> read_and_decode(const std::string& path) {
  try {
    Result<std::string> bytes = read_whole_file(path);
    if (!bytes) return Error{bytes.error()};
    return decode_file_bytes(std::move(bytes).value());
  } catch (const std::bad_alloc&) {
    return Error{std::string(kOutOfMemory)};
  } catch (const std::length_error&) {
    return Error{std::string(kOutOfMemory)};
  }
}

}  // namespace velumen::files

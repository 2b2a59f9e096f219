// Fuzz target for the decoding step of read-and-decode: nothing crashes, every output is valid
// Unicode in UTF-8, and well-formed UTF-8 without a mark comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/decoders.hpp"
#include "files/read_and_decode.hpp"

namespace {

using namespace velumen::files;

// A plain check, written independently of the decoders: every sequence decodes to a scalar
// value in its shortest form.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t cp, minimum;
    if ((lead & 0xE0) == 0xC0) length = 2, cp = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, cp = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, cp = lead & 0x07, minimum = 0x10000;
    else return false;
    if (s.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "decode fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool well_formed = valid_utf8(bytes);
  require(is_well_formed_utf8(bytes) == well_formed, "the strict UTF-8 test disagrees");
  require(detail::is_well_formed_utf8_scalar(bytes) == well_formed, "the portable UTF-8 test disagrees");

  require(valid_utf8(decode_utf8(bytes)), "UTF-8 decoder gave invalid output");
  require(valid_utf8(decode_utf16le(bytes)), "UTF-16LE decoder gave invalid output");
  require(valid_utf8(decode_utf16be(bytes)), "UTF-16BE decoder gave invalid output");
  require(valid_utf8(decode_gb18030(bytes)), "gb18030 decoder gave invalid output");
  if (well_formed) require(decode_utf8(bytes) == bytes, "well-formed UTF-8 was changed");

  const DecodedText decoded = decode_file_bytes(std::string(bytes));
  require(valid_utf8(decoded.text), "read-and-decode gave invalid output");
  // FF and FE never occur in UTF-8, so only the UTF-8 mark can start well-formed input.
  if (well_formed && bytes.substr(0, 3) != "\xEF\xBB\xBF") {
    require(decoded.encoding == label::kUtf8 && decoded.text == bytes,
            "well-formed UTF-8 did not come back unchanged as UTF-8");
  }
  return 0;
}

/*
 * Finds a request path in the embedded table by exact match and expands its Brotli data into a new
 * string, returned with a content type chosen from the path. Nothing is cached, so each request
 * expands its entry again.
 */
#include "assets/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

#include "common/content_type.hpp"

namespace velumen::assets {

namespace {

std::optional<std::string> expand(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  std::size_t available_in = size;
  const uint8_t* next_in = data;
  for (;;) {
    char chunk[64 * 1024];
    std::size_t available_out = sizeof chunk;
    auto* next_out = reinterpret_cast<uint8_t*>(chunk);
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out is now the space left unused, so 1,000 left of 65,536 appends 64,536 bytes.
    out.append(chunk, sizeof chunk - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // All input was supplied up front, so a request for more input means a truncated entry and
    // fails below.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // corrupt or truncated entry
  }
}

}  // namespace

std::optional<ServedFile> AssetTable::serve(std::string_view path) const {
  for (const EmbeddedAsset& entry : entries_) {
    if (path != entry.path) continue;
    auto bytes = expand(entry.data, entry.size);
    if (!bytes) return std::nullopt;
    return ServedFile{std::move(*bytes), std::string(content_type_for(path))};
  }
  return std::nullopt;
}

}  // namespace velumen::assets

#pragma once
// The front end's files, compiled into the executable Brotli-compressed and expanded per request.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velumen::assets {

struct EmbeddedAsset {
  const char* path;  // begins with "/"
  const unsigned char* data;
  std::size_t size;
};

struct ServedFile {
  std::string bytes;
  std::string content_type;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

  // The plain bytes of `path`, or nothing when the table has no such entry or it will not expand.
  std::optional<ServedFile> serve(std::string_view path) const;

  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::span<const EmbeddedAsset> entries_;
};

// The table generated from the front-end bundle at build time.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace velumen::assets

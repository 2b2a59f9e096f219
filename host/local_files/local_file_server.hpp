#pragma once
// Local-file addresses: the preview loads pictures that documents name by absolute path.
// The address's path is "/" + the file path percent-encoded as one URI component.
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "common/result.hpp"

namespace velumen::local_files {

// The host name of local-file addresses under the page's own scheme.
inline constexpr std::string_view kAssetHost = "asset.localhost";

// The file path an address's path stands for; nothing when an escape is malformed or it decodes
// to an empty path or one holding a NUL byte.
std::optional<std::string> decode_address_path(std::string_view address_path);

// Only pictures are served: that is all the preview asks for.
bool is_picture_path(std::string_view path);

// The bytes of the picture at `path`, under the same rules as the server (a regular file with a
// picture's name whose first bytes show a picture); otherwise an error text that says why.
Result<assets::ServedFile> read_picture(const std::string& path);

// The bytes of the picture the address names, typed by what its first bytes show it to be;
// nothing for anything else, whatever its name, or on any failure.
std::optional<assets::ServedFile> serve_address(std::string_view address_path);

}  // namespace velumen::local_files

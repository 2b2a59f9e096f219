#pragma once
#include <string>
#include <string_view>

namespace velumen {

// Lower-cased extension after the last dot of the last path segment, without the dot.
std::string extension_of(std::string_view path);

// The content type implied by a file's extension; unknown extensions are plain bytes.
std::string_view content_type_for(std::string_view path);

}  // namespace velumen

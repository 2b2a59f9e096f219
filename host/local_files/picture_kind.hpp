#pragma once
// What a file is, told by its first bytes: a name or a symbolic link can claim anything.
#include <cstddef>
#include <optional>
#include <string_view>

namespace velumen::local_files {

enum class PictureKind { Png, Jpeg, Gif, Webp, Bmp, Avif, Svg };

// Enough of a file's start to tell every kind, an SVG's XML prologue included.
inline constexpr std::size_t kPictureHeadBytes = 64 * 1024;

// The kind of picture a file starting with `head` is; nothing for anything else, a truncated
// signature included.
std::optional<PictureKind> picture_kind(std::string_view head);

std::string_view content_type_of(PictureKind kind);

}  // namespace velumen::local_files

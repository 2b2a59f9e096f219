/*
 * Derives a content type from a path's text alone, without opening the file: the extension is cut
 * out and lower-cased, then looked up in a fixed table.
 */
#include "common/content_type.hpp"

#include <array>
#include <utility>

namespace velumen {

std::string extension_of(std::string_view path) {
  // Both separators count, and the cut comes before the dot search, so "a.b/c" has no extension
  // while "x\Photo.JPG" gives "jpg".
  auto slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    // Only ASCII letters change, whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
  }};
  const std::string ext = extension_of(path);
  for (const auto& [known, type] : kTypes) {
    if (ext == known) return type;
  }
  // Also reached when there is no extension.
  return "application/octet-stream";
}

}  // namespace velumen

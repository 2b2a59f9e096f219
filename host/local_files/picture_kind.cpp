#include "local_files/picture_kind.hpp"

#include <array>
#include <cstdint>

namespace velumen::local_files {

namespace {

bool starts_with(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.size() >= at + prefix.size() && text.substr(at, prefix.size()) == prefix;
}

std::uint32_t big_endian_32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint32_t little_endian_32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
  return value;
}

// The signature and the first chunk, which every PNG has and which is named IHDR.
bool is_png(std::string_view head) {
  return starts_with(head, 0, "\x89PNG\r\n\x1a\n") && starts_with(head, 12, "IHDR");
}

bool is_jpeg(std::string_view head) { return starts_with(head, 0, "\xFF\xD8\xFF"); }

// The signature and the logical screen descriptor after it.
bool is_gif(std::string_view head) {
  return head.size() >= 13 && (starts_with(head, 0, "GIF87a") || starts_with(head, 0, "GIF89a"));
}

// A RIFF container of WEBP whose first chunk is one of the three picture encodings.
bool is_webp(std::string_view head) {
  if (!starts_with(head, 0, "RIFF") || !starts_with(head, 8, "WEBP")) return false;
  return starts_with(head, 12, "VP8 ") || starts_with(head, 12, "VP8L") || starts_with(head, 12, "VP8X");
}

// "BM" is too short to mean much: the size of the header that follows must be one that exists.
bool is_bmp(std::string_view head) {
  static constexpr std::array<std::uint32_t, 7> kInfoHeaderSizes{12, 40, 52, 56, 64, 108, 124};
  if (!starts_with(head, 0, "BM") || head.size() < 26) return false;
  const std::uint32_t info = little_endian_32(head, 14);
  for (auto known : kInfoHeaderSizes) {
    if (info == known) return true;
  }
  return false;
}

// An ISO media file whose type box names the AVIF brand, as its main or a compatible brand.
bool is_avif(std::string_view head) {
  if (head.size() < 16 || !starts_with(head, 4, "ftyp")) return false;
  const std::uint32_t size = big_endian_32(head, 0);
  if (size < 16 || size > head.size() || size % 4 != 0) return false;
  const auto avif_brand = [&](std::size_t at) {
    return starts_with(head, at, "avif") || starts_with(head, at, "avis");
  };
  if (avif_brand(8)) return true;
  for (std::size_t at = 16; at + 4 <= size; at += 4) {
    if (avif_brand(at)) return true;
  }
  return false;
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Past a document type declaration: its internal subset in brackets and quoted texts may hold '>'.
std::size_t past_doctype(std::string_view text, std::size_t at) {
  int depth = 0;
  char quote = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '>' && depth <= 0) {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// XML text whose root element is svg (with or without a namespace prefix); the prologue before it
// may hold a declaration, processing instructions, comments and a document type.
bool is_svg(std::string_view head) {
  std::size_t at = starts_with(head, 0, "\xEF\xBB\xBF") ? 3 : 0;
  for (;;) {
    while (at < head.size() && is_xml_space(head[at])) ++at;
    if (at >= head.size() || head[at] != '<') return false;
    std::size_t next = std::string_view::npos;
    if (starts_with(head, at, "<?")) {
      next = head.find("?>", at + 2);
      if (next != std::string_view::npos) next += 2;
    } else if (starts_with(head, at, "<!--")) {
      next = head.find("-->", at + 4);
      if (next != std::string_view::npos) next += 3;
    } else if (starts_with(head, at, "<!DOCTYPE")) {
      next = past_doctype(head, at + 9);
    } else {
      std::size_t end = at + 1;
      while (end < head.size() && !is_xml_space(head[end]) && head[end] != '>' && head[end] != '/') ++end;
      // A name cut off by the end of the file is no element.
      if (end >= head.size()) return false;
      const std::string_view name = head.substr(at + 1, end - at - 1);
      const std::size_t colon = name.rfind(':');
      const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
      return local == "svg" && (colon == std::string_view::npos || colon > 0);
    }
    if (next == std::string_view::npos) return false;
    at = next;
  }
}

struct Sniffer {
  PictureKind kind;
  bool (*matches)(std::string_view);
};

constexpr std::array<Sniffer, 7> kSniffers{{
    {PictureKind::Png, is_png},
    {PictureKind::Jpeg, is_jpeg},
    {PictureKind::Gif, is_gif},
    {PictureKind::Webp, is_webp},
    {PictureKind::Bmp, is_bmp},
    {PictureKind::Avif, is_avif},
    {PictureKind::Svg, is_svg},
}};

}  // namespace

std::optional<PictureKind> picture_kind(std::string_view head) {
  for (const auto& sniffer : kSniffers) {
    if (sniffer.matches(head)) return sniffer.kind;
  }
  return std::nullopt;
}

std::string_view content_type_of(PictureKind kind) {
  switch (kind) {
    case PictureKind::Png: return "image/png";
    case PictureKind::Jpeg: return "image/jpeg";
    case PictureKind::Gif: return "image/gif";
    case PictureKind::Webp: return "image/webp";
    case PictureKind::Bmp: return "image/bmp";
    case PictureKind::Avif: return "image/avif";
    case PictureKind::Svg: return "image/svg+xml";
  }
  return "application/octet-stream";
}

}  // namespace velumen::local_files

/*
 * Feeds the opening bytes of files to picture_kind and compares the kind it reports, or nullopt
 * for no picture. One table holds both accepted heads and near misses, some of them cut from the
 * same sample constants, so a change to a sample can change the refusals too.
 */
#include "local_files/picture_kind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velumen::local_files {
namespace {

using namespace std::string_literals;

struct Case {
  const char* what;
  // Sized, so zero bytes count. The literals need the s suffix for that: without it the 13-byte
  // kGif would end after 7 bytes, at its first zero.
  std::string head;
  std::optional<PictureKind> kind;
};

// The starts of real files of each kind, as their formats lay them out.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0"s;
const std::string kJpeg = "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s;
const std::string kGif = "GIF89a\x01\0\x01\0\x80\0\0"s;
// The little-endian size 0x1a counts what follows the first 8 bytes: 4 for WEBP, 8 for the chunk
// header, 13 of data and 1 of padding make 26.
const std::string kWebp = "RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0"s;
const std::string kBmp = "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0"s;
// The big-endian box size 0x1c is the full 28 bytes. The literal is split because the f of ftyp
// would otherwise be read as another hex digit.
const std::string kAvif = "\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf"s;
// Here avif stands only among the compatible brands, after the main brand mif1.
const std::string kAvifCompatible = "\0\0\0\x20" "ftypmif1\0\0\0\0mif1avifmiafMA1B"s;

// The svg prologue row has a closing bracket inside quotes and an svg tag inside an entity, so
// skipping to the first bracket would stop too soon. Among the refusals, the overlong type box
// claims 256 bytes but has 16.
std::vector<Case> cases() {
  return {
      {"png", kPng, PictureKind::Png},
      {"jpeg", kJpeg, PictureKind::Jpeg},
      {"gif87a", "GIF87a\x01\0\x01\0\0\0\0"s, PictureKind::Gif},
      {"gif89a", kGif, PictureKind::Gif},
      {"webp", kWebp, PictureKind::Webp},
      {"bmp", kBmp, PictureKind::Bmp},
      {"avif brand", kAvif, PictureKind::Avif},
      {"avif compatible brand", kAvifCompatible, PictureKind::Avif},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", PictureKind::Svg},
      {"svg with prologue",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- made <here> -->\n"
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"a>b\" [ <!ENTITY x \"<svg>\"> ]>\n"
       "<?xml-stylesheet href=\"s.css\"?>\t<svg>",
       PictureKind::Svg},
      {"svg with a namespace prefix", "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\">", PictureKind::Svg},

      {"empty", "", std::nullopt},
      {"text", "# notes\nnot a picture\n", std::nullopt},
      {"html", "<!DOCTYPE html><html><svg></svg></html>", std::nullopt},
      {"element that only begins with svg", "<svgx>", std::nullopt},
      {"svg name cut off", "<?xml version=\"1.0\"?><svg", std::nullopt},
      {"unclosed comment before svg", "<!-- <svg>", std::nullopt},
      {"unclosed declaration before svg", "<?xml <svg>", std::nullopt},
      {"text before svg", "hello <svg>", std::nullopt},
      {"empty prefix", "<:svg>", std::nullopt},
      {"png signature only", kPng.substr(0, 8), std::nullopt},
      {"png without its header chunk", kPng.substr(0, 12) + "IDAT", std::nullopt},
      {"jpeg cut to two bytes", kJpeg.substr(0, 2), std::nullopt},
      {"gif signature only", kGif.substr(0, 6), std::nullopt},
      {"gif of another version", "GIF90a\x01\0\x01\0\x80\0\0"s, std::nullopt},
      {"riff of another kind", "RIFF\x1a\0\0\0WAVEfmt \x10\0\0\0"s, std::nullopt},
      {"webp without its first chunk", kWebp.substr(0, 12), std::nullopt},
      {"text that begins with BM", "BMW notes: a car, not a bitmap file", std::nullopt},
      {"bmp cut short", kBmp.substr(0, 20), std::nullopt},
      {"iso media of another brand", "\0\0\0\x18" "ftypisom\0\0\0\0isommp41"s, std::nullopt},
      {"avif type box longer than the file", "\0\0\1\0" "ftypavif\0\0\0\0"s, std::nullopt},
      {"avif cut short", kAvif.substr(0, 12), std::nullopt},
  };
}

TEST(PictureKind, TellsEachKindByItsFirstBytesAndNothingElse) {
  for (const auto& c : cases()) {
    EXPECT_EQ(picture_kind(c.head), c.kind) << c.what;
  }
}

}  // namespace
}  // namespace velumen::local_files

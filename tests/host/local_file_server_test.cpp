/*
 * Tests the way from a page's address to the bytes of a local picture. decode_address_path undoes
 * the percent escapes, is_picture_path judges the name's ending, and serve_address gets whole
 * addresses of files written into a fresh temporary folder. Together the tests demand both a
 * picture name and picture content, and the reported type follows the content.
 */
#include "local_files/local_file_server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velumen::local_files {
namespace {

namespace fs = std::filesystem;

// What the page does: encodeURIComponent, which keeps letters, digits and - _ . ! ~ * ' ( ).
std::string encode_component(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  // This slash belongs to the address, not to the path, so /tmp/a.png becomes /%2Ftmp%2Fa.png.
  std::string out = "/";
  // Unsigned matters: the UTF-8 byte 0xE5 must give the indexes 14 and 5, hence %E5, while a
  // negative char would index outside hex and is no valid argument for isalnum.
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::string("-_.!~*'()").find(static_cast<char>(c)) != std::string::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array, and dir_ is set
    // only after the call.
    char pattern[] = "/tmp/velumen-local-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a test asks for it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path dir_;
};

TEST(LocalFileAddress, DecodesBackToTheExactPath) {
  for (const std::string path : {"C:\\pics\\a b.png", "/home/u/图片/猫 1.jpg", "/a:b/c%d.gif",
                                 "/x/(1)!~*'.svg", "relative.png"}) {
    auto decoded = decode_address_path(encode_component(path));
    ASSERT_TRUE(decoded) << path;
    EXPECT_EQ(*decoded, path);
  }
  // Lower-case hex digits are as good as upper-case ones.
  EXPECT_EQ(decode_address_path("/%2ftmp%2Fa.png"), "/tmp/a.png");
}

TEST(LocalFileAddress, RefusesMalformedEscapesAndEmptyOrNulPaths) {
  // Besides the broken escapes, "/" and "" leave no path at all, and %00 is well formed but would
  // end the name early in a C call.
  for (const char* address : {"/%", "/%2", "/a%zz.png", "/%G0", "/abc%2", "/", "", "/a%00.png"}) {
    EXPECT_FALSE(decode_address_path(address)) << address;
  }
}

TEST(LocalFileAddress, OnlyPicturesCountAsPictures) {
  for (const char* yes : {"a.png", "a.PNG", "b.jpg", "c.jpeg", "d.gif", "e.webp", "f.bmp", "g.svg",
                          "h.avif", "/dir.md/x.Jpg"}) {
    EXPECT_TRUE(is_picture_path(yes)) << yes;
  }
  // A dot is needed, and only the last ending of the last path part counts: a.png.txt and /x.png/y
  // are both refused.
  for (const char* no : {"a.md", "a.txt", "png", "a.png.txt", "/x.png/y", "a.", "a.exe", ""}) {
    EXPECT_FALSE(is_picture_path(no)) << no;
  }
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kIcons = fs::path(VELUMEN_SOURCE_DIR) / "data" / "icons";

TEST_F(TempDir, ServesThePictureBytesWithTheTypeItsContentShows) {
  const std::string png = read_all(kIcons / "velumen-lite-48.png");
  const std::string svg = read_all(kIcons / "velumen-lite.svg");
  // read_all gives an empty string when a file can't be opened, so a missing icon stops the test
  // here instead of failing less clearly below.
  ASSERT_GT(png.size(), 100u);
  // Larger than the part read first, so the rest must be joined to it.
  const std::string large = png + std::string(200000, '\7');
  struct Served {
    std::string name;
    std::string bytes;
    std::string type;
  };
  for (const auto& c : std::vector<Served>{
           {"sub dir/图 a:b.png", png, "image/png"},
           {"large.png", large, "image/png"},
           {"v.svg", svg, "image/svg+xml"},
           // The name does not decide the type: the bytes do.
           {"really-a-png.jpg", png, "image/png"},
           {"really-an-svg.PNG", svg, "image/svg+xml"},
       }) {
    auto served = serve_address(encode_component(write(c.name, c.bytes)));
    ASSERT_TRUE(served) << c.name;
    EXPECT_EQ(served->bytes, c.bytes) << c.name;
    EXPECT_EQ(served->content_type, c.type) << c.name;
  }
}

TEST_F(TempDir, RefusesWhatIsNoPictureWhateverItsNameOrLink) {
  const std::string png = read_all(kIcons / "velumen-lite-48.png");
  const std::string text = write("notes.txt", "# secret\nnot a picture\n");
  const std::string picture = write("real.png", png);
  const fs::path to_text = dir_ / "link-to-text.png";
  const fs::path to_picture = dir_ / "link-to-picture.png";
  fs::create_symlink(text, to_text);
  fs::create_symlink(picture, to_picture);
  // A link to a real picture is as good as the picture.
  auto linked = serve_address(encode_component(to_picture.string()));
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->bytes, png);
  // Every name here ends like a picture, so only the content can cause the refusal; the 8-byte PNG
  // piece shows that a bare signature is not enough.
  for (const std::string& path : {
           to_text.string(),
           write("text.png", "# secret\nnot a picture\n"),
           write("empty.png", ""),
           write("signature-only.png", png.substr(0, 8)),
           write("cut-in-header.gif", "GIF89a\1"),
           // Large, so only its start may be read before it is refused.
           write("large-text.png", std::string(300000, 'x')),
       }) {
    EXPECT_FALSE(serve_address(encode_component(path))) << path;
  }
}

TEST_F(TempDir, ServesNothingButReadableRegularPictureFiles) {
  const std::string text = write("notes.md", "# secret");
  const std::string missing = (dir_ / "missing.png").string();
  const std::string folder = (dir_ / "folder.png").string();
  fs::create_directory(folder);
  const std::string fifo = (dir_ / "pipe.png").string();
  // With no writer, a plain blocking open of this pipe for reading would wait for ever, so the
  // server has to refuse it without hanging.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {text, missing, folder, fifo}) {
    EXPECT_FALSE(serve_address(encode_component(path))) << path;
  }
  EXPECT_FALSE(serve_address("/%E0%A4%zz.png"));
}

}  // namespace
}  // namespace velumen::local_files

#include "local_files/local_file_server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace velumen::local_files {
namespace {

namespace fs = std::filesystem;

// What the page does: encodeURIComponent, which keeps letters, digits and - _ . ! ~ * ' ( ).
std::string encode_component(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "/";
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
    char pattern[] = "/tmp/velumen-local-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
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
  for (const char* address : {"/%", "/%2", "/a%zz.png", "/%G0", "/abc%2", "/", "", "/a%00.png"}) {
    EXPECT_FALSE(decode_address_path(address)) << address;
  }
}

TEST(LocalFileAddress, OnlyPicturesCountAsPictures) {
  for (const char* yes : {"a.png", "a.PNG", "b.jpg", "c.jpeg", "d.gif", "e.webp", "f.bmp", "g.svg",
                          "h.avif", "/dir.md/x.Jpg"}) {
    EXPECT_TRUE(is_picture_path(yes)) << yes;
  }
  for (const char* no : {"a.md", "a.txt", "png", "a.png.txt", "/x.png/y", "a.", "a.exe", ""}) {
    EXPECT_FALSE(is_picture_path(no)) << no;
  }
}

TEST_F(TempDir, ServesThePictureBytesWithItsType) {
  const std::string bytes = std::string("\x89PNG\r\n\x1a\n\0\0", 10) + std::string(100000, '\7');
  const std::string path = write("sub dir/图 a:b.png", bytes);
  auto served = serve_address(encode_component(path));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->bytes, bytes);
  EXPECT_EQ(served->content_type, "image/png");
  auto svg = serve_address(encode_component(write("v.svg", "<svg/>")));
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->content_type, "image/svg+xml");
}

TEST_F(TempDir, ServesNothingButReadableRegularPictureFiles) {
  const std::string text = write("notes.md", "# secret");
  const std::string missing = (dir_ / "missing.png").string();
  const std::string folder = (dir_ / "folder.png").string();
  fs::create_directory(folder);
  const std::string fifo = (dir_ / "pipe.png").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {text, missing, folder, fifo}) {
    EXPECT_FALSE(serve_address(encode_component(path))) << path;
  }
  EXPECT_FALSE(serve_address("/%E0%A4%zz.png"));
}

}  // namespace
}  // namespace velumen::local_files

// read-and-decode: which decoder a file's bytes get, and how reading fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "files/read_and_decode.hpp"
#include "test_support.hpp"

namespace velumen::files {
namespace {

using testing::bytes_from_hex;
using testing::hex_of;
using testing::TempDir;
using testing::utf8;
using testing::write_bytes;

constexpr char32_t R = 0xFFFD;

TEST(DecodeFileBytes, ChoosesByMarkThenStrictUtf8ThenGb18030) {
  struct Case {
    const char* input_hex;
    std::string text;
    std::string_view label;
    std::size_t replaced = 0;
    std::size_t nuls = 0;
  };
  const Case cases[] = {
      {"", "", label::kUtf8},
      {"41", "A", label::kUtf8},
      {"e4 bd a0 e5 a5 bd", utf8({0x4F60, 0x597D}), label::kUtf8},
      // Line breaks, NUL and U+FEFF pass through untouched.
      {"61 0d 0a 00 62 ef bb bf", utf8({'a', '\r', '\n', 0, 'b', 0xFEFF}), label::kUtf8, 0, 1},
      // UTF-16 without a mark whose characters are all ASCII is well-formed UTF-8.
      {"41 00 42 00", utf8({'A', 0, 'B', 0}), label::kUtf8, 0, 2},
      // A U+FFFD in the file is text: nothing was replaced.
      {"ef bf bd", utf8({R}), label::kUtf8},
      // A UTF-8 mark needs all three bytes; the mark is dropped, a second one is text.
      {"ef bb bf", "", label::kUtf8Bom},
      {"ef bb bf ff", utf8({R}), label::kUtf8Bom, 1},
      {"ef bb bf ef bb bf 41", utf8({0xFEFF, 'A'}), label::kUtf8Bom},
      {"ef bb bf 00 ef bf bd", utf8({0, R}), label::kUtf8Bom, 0, 1},
      {"ef bb", utf8({0x9518}), label::kGb18030},
      // UTF-16 marks, and the mark that may follow them.
      {"ff fe", "", label::kUtf16Le},
      {"ff fe 41 00", "A", label::kUtf16Le},
      {"ff fe 41", utf8({R}), label::kUtf16Le, 1},
      {"ff fe 00 00", std::string(1, '\0'), label::kUtf16Le, 0, 1},  // no UTF-32 detection
      {"ff fe fd ff 00 d8", utf8({R, R}), label::kUtf16Le, 1},
      {"fe ff 00 41", "A", label::kUtf16Be},
      {"fe ff 00", utf8({R}), label::kUtf16Be, 1},
      {"ff fe fe ff 00 41", "A", label::kUtf16Le},
      {"ff fe ef bb bf 41", "A", label::kUtf16Le},
      {"ff fe ef bb bf 41 ff", utf8({'A', R}), label::kUtf16Le, 1},
      {"ff fe ff fe 41 00", "A", label::kUtf16Le},
      {"fe ff ff fe 41 00", "A", label::kUtf16Be},
      {"fe ff ef bb bf 41", "A", label::kUtf16Be},
      {"ff fe ef bb", utf8({0xBBEF}), label::kUtf16Le},  // too short for a UTF-8 mark
      // Everything else that is not well-formed UTF-8.
      {"c4 e3 ba c3", utf8({0x4F60, 0x597D}), label::kGb18030},
      {"80", utf8({0x20AC}), label::kGb18030},
      {"ff", utf8({R}), label::kGb18030, 1},
      {"fe", utf8({R}), label::kGb18030, 1},
      {"41 ed a0 80", utf8({'A', 0x980E, 0x20AC}), label::kGb18030},  // an encoded surrogate is not UTF-8
      {"84 31 a4 37 ff 00", utf8({R, R, 0}), label::kGb18030, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input_hex);
    const DecodedText decoded = decode_file_bytes(bytes_from_hex(c.input_hex));
    EXPECT_EQ(hex_of(decoded.text), hex_of(c.text));
    EXPECT_EQ(decoded.encoding, c.label);
    EXPECT_EQ(decoded.replaced, c.replaced);
    EXPECT_EQ(decoded.nuls, c.nuls);
  }
}

TEST(DecodeFileBytes, CountsNulsInLongTextAtEveryOffset) {
  for (std::size_t at = 0; at < 24; ++at) {
    SCOPED_TRACE(at);
    std::string text(40, 'q');
    text[at] = '\0';
    text[at + 9] = '\0';
    EXPECT_EQ(decode_file_bytes(text).nuls, 2u);
  }
}

class ReadAndDecode : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ReadAndDecode, ReadsTheWholeFile) {
  // Larger than any single read, to show the reading loop keeps going.
  std::string text(3 << 20, 'm');
  text += utf8({0x4F60});
  write_bytes(dir / "big.md", text);
  const auto decoded = read_and_decode((dir / "big.md").string());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_TRUE(decoded->text == text);
  EXPECT_EQ(decoded->encoding, label::kUtf8);
}

TEST_F(ReadAndDecode, ReadsPastALengthOfZero) {
  // A pipe reports no length; the buffer has to grow as data arrives.
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string sent;
  for (int i = 0; i < 5000; ++i) sent += "\xC4\xE3" "line\n";
  std::thread writer([&] { write_bytes(fifo, sent); });
  const auto decoded = read_and_decode(fifo.string());
  writer.join();
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->encoding, label::kGb18030);
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += utf8({0x4F60}) + "line\n";
  EXPECT_TRUE(decoded->text == expected);
}

TEST_F(ReadAndDecode, FailsWithTheSystemMessage) {
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {(dir / "missing.md").string(), "No such file or directory (os error 2)"},
      {(dir / "no-folder" / "a.md").string(), "No such file or directory (os error 2)"},
      {(dir / "folder").string(), "Is a directory (os error 21)"},
      {"", "No such file or directory (os error 2)"},
      // A NUL would otherwise cut the path short and name another file.
      {(dir / "folder").string() + std::string(1, '\0') + "x", "Invalid argument (os error 22)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto decoded = read_and_decode(c.path);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST_F(ReadAndDecode, FailsOnAFileItMayNotRead) {
  const auto path = dir / "secret.md";
  write_bytes(path, "text");
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string error = testing::as_ordinary_user([&] {
    const auto decoded = read_and_decode(path.string());
    return decoded.ok() ? std::string("read: ") + decoded->text : decoded.error();
  });
  EXPECT_EQ(error, "Permission denied (os error 13)");
}

}  // namespace
}  // namespace velumen::files

// read-and-decode: which decoder a file's bytes get, and how reading fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <optional>
#include <string>

#include "files/file_io.hpp"
#include "files/read_and_decode.hpp"
#include "test_support.hpp"

namespace velumen::files {
namespace {

using testing::bytes_from_hex;
using testing::hex_of;
using testing::TempDir;
using testing::utf8;
using testing::write_bytes;

namespace fs = std::filesystem;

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

TEST(NotText, ControlBytesFromATenthOfTheFileUpAreNoText) {
  const std::string tenth = "\x01" "234567890";  // 1 of 10
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<int> percent;  // refused with this figure, or opens
  };
  const Case cases[] = {
      {"empty", "", std::nullopt},
      {"a tenth", tenth, 10},
      {"just under a tenth", tenth + "1", std::nullopt},
      {"every control byte text uses", std::string("\t\n\v\f\r\x1b", 6), std::nullopt},
      {"DEL and bytes above are no control bytes", "\x7f\x80\xff\x7f", std::nullopt},
      {"the last control byte", "\x1f" "bcd", 25},
      {"rounded to a whole percent", "\x01" "bcdefgh", 13},
      {"two of three", "\x02\x03" "c", 67},
      {"all of it", "\x01\x02", 100},
      // NULs all at even offsets, or all at odd ones: UTF-16 without a mark.
      {"NULs at even offsets", std::string("\0A\0B\0C", 6), std::nullopt},
      {"NULs at odd offsets", std::string("A\0B\0C\0", 6), std::nullopt},
      {"NULs at both", std::string("\0\0AB", 4), 50},
      // NULs of one parity are not counted, the other control bytes still are.
      {"NULs at odd offsets beside control bytes", std::string("A\0\x01\0", 4), 25},
      // A byte-order mark says what the file is.
      {"marked UTF-16 LE", std::string("\xFF\xFE\x01\x00\x02\x00", 6), std::nullopt},
      {"marked UTF-16 BE", std::string("\xFE\xFF\x00\x01\x00\x02", 6), std::nullopt},
      {"marked UTF-8", std::string("\xEF\xBB\xBF\x01\x02", 5), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> reason = not_text_reason(c.bytes);
    if (!c.percent) {
      EXPECT_EQ(reason, std::nullopt);
      continue;
    }
    EXPECT_EQ(reason, "这不是文本文件：约 " + std::to_string(*c.percent) + "% 的字节是控制字符");
  }
}

TEST(NotText, CountsAlikeWhereverTheBytesFallInALongFile) {
  // 75 bytes: four wide blocks, a word and three single bytes, so that every way of scanning
  // meets the bytes placed. 8 of 75 is 11%, 7 of 75 is 9%.
  auto with = [](std::size_t at, std::initializer_list<std::pair<std::size_t, char>> placed) {
    std::string bytes(75, 'a');
    for (const auto& [offset, byte] : placed) bytes[at + offset] = byte;
    return not_text_reason(bytes);
  };
  const std::optional<std::string> refused = "这不是文本文件：约 11% 的字节是控制字符";
  for (std::size_t at = 0; at + 22 <= 75; ++at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(with(at, {{0, 1}, {3, 2}, {6, 3}, {9, 4}, {12, 5}, {15, 6}, {18, 7}, {21, 0x1F}}), refused);
    EXPECT_EQ(with(at, {{0, 1}, {3, 2}, {6, 3}, {9, 4}, {12, 5}, {15, 6}, {18, 7}}), std::nullopt);
    EXPECT_EQ(with(at, {{0, '\t'}, {3, '\n'}, {6, '\v'}, {9, '\f'}, {12, '\r'}, {15, 0x1B}, {18, 0x7F}, {21, ' '}}),
              std::nullopt);
    // Two NULs of one parity are not counted, of both parities they are.
    EXPECT_EQ(with(at, {{0, 0}, {2, 0}, {6, 3}, {9, 4}, {12, 5}, {15, 6}, {18, 7}, {21, 8}}), std::nullopt);
    EXPECT_EQ(with(at, {{0, 0}, {1, 0}, {6, 3}, {9, 4}, {12, 5}, {15, 6}, {18, 7}, {21, 8}}), refused);
    EXPECT_EQ(with(at, {{0, 0}, {17, 0}, {6, 3}, {9, 4}, {12, 5}, {15, 6}, {18, 7}, {21, 8}}), refused);
  }
}

TEST(NotText, TextInEveryEncodingWeReadOpensAndBinariesDoNot) {
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += utf8({0x4F60, 0x597D, 0xFF0C, 0x4E16, 0x754C, '\n'});
  std::string gb;
  for (int i = 0; i < 200; ++i) gb += "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\n";
  std::string latin1;
  for (int i = 0; i < 200; ++i) latin1 += "Caf\xE9 na\xEFve \xFC" "ber\r\n\t";
  std::string ascii = "# Notes\n\nSome *text*, with \x1b[1mcolour\x1b[0m.\n";
  std::string le, be;
  for (char c : ascii) le += std::string{c, '\0'}, be += std::string{'\0', c};
  for (const std::string* text : {&chinese, &gb, &latin1, &ascii, &le, &be}) {
    EXPECT_EQ(not_text_reason(*text), std::nullopt) << hex_of(text->substr(0, 24));
  }
  // Random bytes: 26 of the 256 values are control bytes text does not use, and NULs fall at
  // both parities.
  std::string random(1 << 20, '\0');
  std::uint32_t seed = 7;
  for (char& byte : random) byte = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  EXPECT_NE(not_text_reason(random), std::nullopt);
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
  // Files under /proc report no length; the buffer has to grow as the bytes come.
  const std::string expected = testing::read_bytes("/proc/self/mountinfo");
  ASSERT_GT(expected.size(), 0u);
  const auto read = read_whole_file("/proc/self/mountinfo", kNoSizeLimit);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->substr(0, 200), expected.substr(0, 200));
  EXPECT_GT(read->size(), 0u);
}

TEST_F(ReadAndDecode, ReadsOnlyRegularFilesAndNeverWaitsOnOne) {
  const auto fifo = dir / "pipe.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A pipe that someone writes to is no text file either.
  const auto fed = dir / "fed.md";
  ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
  const int reader = ::open(fed.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(fed.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "text\n", 5), 5);
  const auto socket_path = dir / "socket.md";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("pipe.md", dir / "link-to-pipe.md");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {fifo.string(), "不是普通文件（命名管道）"},
      {fed.string(), "不是普通文件（命名管道）"},
      {(dir / "link-to-pipe.md").string(), "不是普通文件（命名管道）"},
      {"/dev/zero", "不是普通文件（设备）"},
      {"/dev/urandom", "不是普通文件（设备）"},
      {"/dev/null", "不是普通文件（设备）"},
      {socket_path.string(), "不是普通文件（套接字）"},
      {dir.path().string(), "不是普通文件（文件夹）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto decoded = read_and_decode(c.path);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.error);
  }
  ::close(listening);
  ::close(writer);
  ::close(reader);
}

TEST_F(ReadAndDecode, RefusesAFileAboveTheLimitBeforeReadingIt) {
  struct Case {
    std::uint64_t size;
    const char* error;  // or nothing: it is read
  };
  constexpr std::uint64_t kMiB = 1 << 20;
  const Case cases[] = {
      {kMaxTextFileBytes, nullptr},
      {kMaxTextFileBytes + 1, "文件太大（64.0 MiB），最多可打开 64 MiB"},
      {80 * kMiB + kMiB / 2, "文件太大（80.5 MiB），最多可打开 64 MiB"},
      {std::uint64_t{2} << 30, "文件太大（2.0 GiB），最多可打开 64 MiB"},
  };
  const auto path = dir / "sparse.md";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    write_bytes(path, "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    const auto read = read_whole_file(path.string(), kMaxTextFileBytes);
    if (!c.error) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(read->size(), c.size);
      continue;
    }
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.error);
    const auto decoded = read_and_decode(path.string());
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST_F(ReadAndDecode, StopsAFileThatGrowsPastTheLimitWhileRead) {
  // A file under /proc says it is empty and then gives more than the limit asks for.
  const auto read = read_whole_file("/proc/self/mountinfo", 16);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().rfind("文件太大（", 0), 0u) << read.error();
}

TEST(SizeText, WholeKibibytesAndOneDecimalAbove) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  constexpr std::uint64_t kKiB = 1024, kMiB = kKiB << 10, kGiB = kMiB << 10;
  const Case cases[] = {
      {0, "0 字节"},
      {1023, "1023 字节"},
      {kKiB, "1 KiB"},
      {700 * kKiB, "700 KiB"},
      {700 * kKiB + 511, "700 KiB"},
      {700 * kKiB + 512, "701 KiB"},
      {kMiB - kKiB / 2 - 1, "1023 KiB"},
      {kMiB - kKiB / 2, "1.0 MiB"},
      {80 * kMiB + kMiB / 2, "80.5 MiB"},
      {64 * kMiB + 1, "64.0 MiB"},
      {kGiB - 1, "1.0 GiB"},
      {2 * kGiB, "2.0 GiB"},
      {2 * kGiB + kGiB / 4, "2.3 GiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST_F(ReadAndDecode, RefusesABinaryAndOpensTextThatHoldsNuls) {
  // The test program itself is a real executable.
  const auto program = read_and_decode("/proc/self/exe");
  ASSERT_FALSE(program.ok());
  EXPECT_EQ(program.error().rfind("这不是文本文件：约 ", 0), 0u) << program.error();

  write_bytes(dir / "wide.md", std::string("#\0 \0T\0i\0t\0l\0e\0\n\0", 16));
  const auto wide = read_and_decode((dir / "wide.md").string());
  ASSERT_TRUE(wide.ok()) << wide.error();
  EXPECT_EQ(wide->nuls, 8u);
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
      {(dir / "folder").string(), "不是普通文件（文件夹）"},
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

// Pasted pictures: where they go, what they are called, and what is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "files/pictures.hpp"
#include "test_support.hpp"

namespace velumen::files {
namespace {

using testing::names_in;
using testing::QueueRunner;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

namespace fs = std::filesystem;

// A 1 x 1 PNG, as a browser's canvas writes one.
const std::string kPng = base64_decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==").value();

// tm counts years from 1900 and months from 0, so January 2027 is stored as 127 and 0. The fields
// not set here, such as the weekday, stay zero.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return local;
}

TEST(PictureNames, StemIsDateAndTimeWithLeadingZeros) {
  // Each part is padded to a fixed width, so 3 January becomes 0103 and the names sort by time.
  EXPECT_EQ(picture_stem(at(2027, 1, 3, 19, 30, 12)), "20270103-193012");
  EXPECT_EQ(picture_stem(at(2027, 12, 31, 0, 0, 5)), "20271231-000005");
}

TEST(PictureNames, AssetsFolderBesideTheDocument) {
  struct Case {
    const char* document;
    const char* folder;  // empty: refused
  };
  // Only the last extension is replaced, so archive.tar.md keeps its .tar, and the leading dot of
  // .hidden does not start an extension. Refused are relative and empty paths, paths that end in a
  // slash, and paths with a "." or ".." part.
  const std::vector<Case> cases = {
      {"/home/w/notes.md", "/home/w/notes.assets"},
      {"/home/w/笔记 一.markdown", "/home/w/笔记 一.assets"},
      {"/home/w/archive.tar.md", "/home/w/archive.tar.assets"},
      {"/home/w/README", "/home/w/README.assets"},
      {"/home/w/.hidden", "/home/w/.hidden.assets"},
      {"/notes.md", "/notes.assets"},
      {"notes.md", ""},
      {"", ""},
      {"/home/w/", ""},
      {"/home/w/../x/notes.md", ""},
      {"/home/./notes.md", ""},
      {"/home/w/..", ""},
  };
  for (const Case& c : cases) {
    Result<std::string> folder = assets_folder_of(c.document);
    if (*c.folder == '\0') {
      EXPECT_FALSE(folder.ok()) << c.document;
      // The EXPECT above does not stop the test, so this guard keeps error() from being called on
      // a result that succeeded.
      if (!folder) {
        EXPECT_EQ(folder.error(), std::string("文档路径无效：") + c.document);
      }
    } else {
      ASSERT_TRUE(folder.ok()) << c.document << ": " << folder.error();
      EXPECT_EQ(*folder, c.folder);
    }
  }
}

TEST(PictureBytes, OnlyPngIsTaken) {
  EXPECT_TRUE(is_png(kPng));
  EXPECT_FALSE(is_png(""));
  // Twenty bytes cover the 8-byte signature, the chunk length, the chunk type and the width, 4
  // each, but not the height.
  EXPECT_FALSE(is_png(kPng.substr(0, 20)));  // cut before its header ends
  // The padding makes this 46 bytes long, so it is refused for its content and not for being
  // short.
  EXPECT_FALSE(is_png("GIF89a" + std::string(40, '\0')));
  EXPECT_FALSE(is_png("\xff\xd8\xff\xe0" + std::string(40, '\0')));  // JPEG
  std::string no_header = kPng;
  // Index 12 is the first letter of the chunk type, after 8 bytes of signature and 4 of chunk
  // length.
  no_header[12] = 'X';  // the signature alone, no IHDR
  EXPECT_FALSE(is_png(no_header));
}

// Pastes into a fresh folder for each test. The document itself is never created, as only its path
// is needed, and the default time is fixed, so two pastes in one test compete for the same name.
class PastedPicture : public ::testing::Test {
 protected:
  TempDir dir;
  std::string document() const { return (dir / "笔记.md").string(); }
  Result<std::string> paste(std::string_view bytes, std::tm when = at(2027, 1, 3, 19, 30, 12)) {
    return save_pasted_picture(document(), bytes, when);
  }
};

TEST_F(PastedPicture, CreatesTheFolderAndWritesTheBytes) {
  Result<std::string> path = paste(kPng);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (dir / "笔记.assets" / "20270103-193012.png").string());
  EXPECT_EQ(read_bytes(*path), kPng);
  // The listing is compared whole, so a leftover temporary file would fail here.
  EXPECT_EQ(names_in(dir / "笔记.assets"), std::vector<std::string>{"20270103-193012.png"});
  // The group bit matters because a file made with mkstemp has mode 0600 and would keep it after a
  // rename. The check presumes a umask that leaves group reading on, such as 022.
  struct stat info {};
  ASSERT_EQ(::stat(path->c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IRGRP) << "readable like the user's other files";
}

TEST_F(PastedPicture, NeverReplacesAPictureOfTheSameSecond) {
  fs::create_directory(dir / "笔记.assets");
  write_bytes(dir / "笔记.assets" / "20270103-193012.png", "mine");
  // With the plain name and -2 both taken, the next free name is -3. The fourth paste then has to
  // step over the third, which this test did not prepare by hand.
  write_bytes(dir / "笔记.assets" / "20270103-193012-2.png", "mine too");
  Result<std::string> third = paste(kPng);
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ(fs::path(*third).filename(), "20270103-193012-3.png");
  Result<std::string> fourth = paste(kPng);
  ASSERT_TRUE(fourth.ok()) << fourth.error();
  EXPECT_EQ(fs::path(*fourth).filename(), "20270103-193012-4.png");
  EXPECT_EQ(read_bytes(dir / "笔记.assets" / "20270103-193012.png"), "mine");
  EXPECT_EQ(read_bytes(dir / "笔记.assets" / "20270103-193012-2.png"), "mine too");
  // Two prepared files and two pasted ones.
  EXPECT_EQ(names_in(dir / "笔记.assets").size(), 4u) << "no temporary file is left";
}

TEST_F(PastedPicture, RefusesWhatIsNotAPngAndWritesNothing) {
  Result<std::string> path = paste("GIF89a" + std::string(40, '\0'));
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "剪贴板中的图片不是 PNG 格式");
  // The bytes are checked before the folder is made, so a refused paste does not leave an empty
  // folder behind.
  EXPECT_FALSE(fs::exists(dir / "笔记.assets"));
}

TEST_F(PastedPicture, RefusesAFolderThatLeadsOutOfTheDocumentsFolder) {
  TempDir elsewhere;
  // The name is right but the link ends in another temporary folder. What counts is where the
  // folder really is, so the picture is refused and nothing is written there.
  fs::create_directory_symlink(elsewhere.path(), dir / "笔记.assets");
  Result<std::string> path = paste(kPng);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "图片文件夹「笔记.assets」不在文档所在的文件夹中");
  EXPECT_TRUE(names_in(elsewhere.path()).empty());
}

TEST_F(PastedPicture, TakesALinkedFolderInsideTheDocumentsFolder) {
  fs::create_directory(dir / "pictures");
  // A link is not refused as such: this one ends inside the document's own folder, so the picture
  // is written to the link's target.
  fs::create_directory_symlink(dir / "pictures", dir / "笔记.assets");
  Result<std::string> path = paste(kPng);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(names_in(dir / "pictures"), std::vector<std::string>{"20270103-193012.png"});
}

TEST_F(PastedPicture, RefusesAFileWhereTheFolderWouldBe) {
  // The file in the way is neither replaced nor removed; its content is checked again at the end.
  write_bytes(dir / "笔记.assets", "text");
  Result<std::string> path = paste(kPng);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "「笔记.assets」已存在，但不是文件夹");
  EXPECT_EQ(read_bytes(dir / "笔记.assets"), "text");
}

TEST_F(PastedPicture, ADocumentInAMissingFolderFailsWithTheSystemsText) {
  // The assets folder is made but not its parents, so a missing document folder shows up as error
  // 2. Only the number is compared, not the wording around it.
  Result<std::string> path = save_pasted_picture((dir / "gone" / "a.md").string(), kPng, at(2027, 1, 3, 0, 0, 0));
  ASSERT_FALSE(path.ok());
  EXPECT_NE(path.error().find("(os error 2)"), std::string::npos) << path.error();
}

TEST(SavePictureCommand, DecodesTheBytesAndAnswersThePath) {
  TempDir dir;
  bridge::Dispatcher dispatcher;
  QueueRunner runner;
  register_picture_commands(dispatcher, runner);
  const std::string document = (dir / "a.md").string();
  struct Case {
    std::string content;
    std::string error;  // empty: written
  };
  // The second case fails in decoding and the third decodes well but is no PNG, so each stage has
  // to report its own message.
  const std::vector<Case> cases = {
      {base64_encode(kPng), ""},
      {"not base64!", "图片数据无效"},
      {base64_encode("plain text, not a picture at all......"), "剪贴板中的图片不是 PNG 格式"},
  };
  for (const Case& c : cases) {
    std::vector<bridge::Outcome> answers;
    dispatcher.dispatch("save_picture", {{"document", document}, {"content", c.content}},
                        [&](bridge::Outcome outcome) { answers.push_back(std::move(outcome)); });
    EXPECT_TRUE(answers.empty()) << "the work runs in the background";
    runner.drain();
    ASSERT_EQ(answers.size(), 1u);
    if (c.error.empty()) {
      ASSERT_TRUE(answers[0].ok()) << answers[0].error();
      const std::string path = answers[0]->get<std::string>();
      // The command is given no time, so the file name cannot be foretold; the test checks the
      // folder and the content instead.
      EXPECT_EQ(fs::path(path).parent_path(), dir / "a.assets");
      EXPECT_EQ(read_bytes(path), kPng);
    } else {
      ASSERT_FALSE(answers[0].ok());
      EXPECT_EQ(answers[0].error(), c.error);
    }
  }
}

TEST(Base64, DecodesWhatEncodeGivesAndRefusesOtherText) {
  // Lengths 0 to 3 cover the padding forms: none for 0 and 3, two signs for 1, one for 2. The last
  // value holds a NUL and a byte above 7F, and needs its length given.
  for (std::string bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                            std::string("\x00\xff\x10", 3)}) {
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
  }
  EXPECT_EQ(base64_decode("YWI"), "ab") << "padding may be left out";
  EXPECT_FALSE(base64_decode("YW I=").has_value());
  // One character carries 6 bits, too few for a byte, so it is an error and not an empty result.
  EXPECT_FALSE(base64_decode("Y").has_value());
}

}  // namespace
}  // namespace velumen::files

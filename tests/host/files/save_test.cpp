// Saving: exactly the bytes given, through links, keeping modes, and never a damaged file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "files/file_io.hpp"
#include "test_support.hpp"

namespace velumen::files {
namespace {

using testing::as_ordinary_user;
using testing::names_in;
using testing::read_bytes;
using testing::ScopedTmpfs;
using testing::TempDir;
using testing::write_bytes;

namespace fs = std::filesystem;

std::string save(const fs::path& path, std::string_view content) {
  const auto error = save_text_file(path.string(), content);
  return error ? error->text : "";
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class Save : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(Save, WritesExactlyTheGivenBytes) {
  struct Case {
    std::string before;  // empty: no file yet
    std::string content;
  };
  const Case cases[] = {
      {"", "abc"},
      {"old text that is longer", "abc"},
      {"old text", ""},
      {"", std::string("\xEF\xBB\xBFkeeps a mark given in the text\r\n\0end", 38)},
      {"x", std::string(1 << 20, 'y')},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto path = dir / ("file" + std::to_string(n++) + ".md");
    if (!c.before.empty()) write_bytes(path, c.before);
    EXPECT_EQ(save(path, c.content), "");
    EXPECT_TRUE(read_bytes(path) == c.content) << path;
  }
  // Nothing else was left in the folder.
  EXPECT_EQ(names_in(dir.path()).size(), std::size(cases));
}

TEST_F(Save, NewFileGetsTheUsualModeAndAnOldFileKeepsItsOwn) {
  const auto fresh = dir / "new.md";
  ASSERT_EQ(save(fresh, "a"), "");
  EXPECT_EQ(mode_of(fresh), 0666 & ~current_umask());

  for (mode_t mode : {0600, 0640, 0604, 0755, 02775}) {
    const auto path = dir / "kept.md";
    write_bytes(path, "before");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(save(path, "after"), "");
    EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
    EXPECT_EQ(read_bytes(path), "after");
  }
}

TEST_F(Save, ReplacesTheFileBehindSymbolicLinks) {
  fs::create_directory(dir / "real");
  const auto target = dir / "real" / "note.md";
  write_bytes(target, "before");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  fs::create_symlink("real/note.md", dir / "relative-link.md");
  fs::create_symlink(dir / "relative-link.md", dir / "link-to-link.md");

  ASSERT_EQ(save(dir / "link-to-link.md", "through two links"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-link.md"));
  EXPECT_TRUE(fs::is_symlink(dir / "relative-link.md"));
  EXPECT_EQ(fs::read_symlink(dir / "relative-link.md"), "real/note.md");
  EXPECT_EQ(read_bytes(target), "through two links");
  EXPECT_EQ(mode_of(target), 0640u);
  // The temporary file was made beside the real file, and is gone.
  EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"note.md"});

  // A link to a file that does not exist yet creates that file.
  fs::create_symlink("real/later.md", dir / "dangling.md");
  ASSERT_EQ(save(dir / "dangling.md", "created"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.md"));
  EXPECT_EQ(read_bytes(dir / "real" / "later.md"), "created");
}

TEST_F(Save, FailuresLeaveTheOldFileAsItWas) {
  const std::string original = "the user's text\n";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

  // A file the user may not write, in a folder where a temporary file could be made (so a
  // rename over it would succeed) and in one where it could not.
  fs::create_directory(dir / "open");
  ASSERT_EQ(::chmod((dir / "open").c_str(), 0777), 0);
  for (const fs::path& read_only : {dir / "read-only.md", dir / "open" / "read-only.md"}) {
    SCOPED_TRACE(read_only);
    write_bytes(read_only, original);
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    EXPECT_EQ(as_ordinary_user([&] { return save(read_only, "new"); }), "Permission denied (os error 13)");
    EXPECT_EQ(read_bytes(read_only), original);
  }
  EXPECT_EQ(names_in(dir / "open"), std::vector<std::string>{"read-only.md"});
  const auto read_only = dir / "read-only.md";

  // A folder that does not exist is not created.
  EXPECT_EQ(save(dir / "missing" / "a.md", "new"), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A folder where the file should be.
  fs::create_directory(dir / "folder.md");
  EXPECT_EQ(save(dir / "folder.md", "new"), "不是普通文件（文件夹）");
  EXPECT_TRUE(fs::is_directory(dir / "folder.md"));

  // A path that a NUL would cut short.
  EXPECT_EQ(save(std::string((dir / "read-only.md").string()) + std::string(1, '\0'), "new"),
            "Invalid argument (os error 22)");
  EXPECT_EQ(read_bytes(read_only), original);

  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.md", "open", "read-only.md"}));
}

TEST_F(Save, NeverWritesIntoWhatIsNoRegularFile) {
  // A pipe without a reader would hold an open for writing, and the save, for good.
  ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);
  // One with a reader would take the text and keep nothing.
  ASSERT_EQ(::mkfifo((dir / "read.md").c_str(), 0600), 0);
  const int reader = ::open((dir / "read.md").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_symlink("pipe.md", dir / "link.md");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "socket.md").c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    fs::path path;
    const char* error;
  };
  const Case cases[] = {
      {dir / "pipe.md", "不是普通文件（命名管道）"},
      {dir / "read.md", "不是普通文件（命名管道）"},
      {dir / "link.md", "不是普通文件（命名管道）"},
      {dir / "socket.md", "不是普通文件（套接字）"},
      {"/dev/null", "不是普通文件（设备）"},
      {dir.path(), "不是普通文件（文件夹）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(save(c.path, "text"), c.error);
  }
  char got[8];
  EXPECT_EQ(::read(reader, got, sizeof got), 0);  // nothing came through the pipe
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.md"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"link.md", "pipe.md", "read.md", "socket.md"}));
  ::close(listening);
  ::close(reader);
}

TEST_F(Save, AWriteThatFailsHalfwayLeavesTheOldFile) {
  // A file-size limit makes the write fail after part of the text went out, on any disk.
  const auto path = dir / "note.md";
  const std::string original(20000, 'o');
  write_bytes(path, original);
  const std::string error = testing::in_child_process(
      [] {
        const rlimit limit{50000, 50000};
        return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      [&] { return save(path, std::string(100000, 'n')); });
  EXPECT_EQ(error, "File too large (os error 27)");
  EXPECT_TRUE(read_bytes(path) == original);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"note.md"});
}

TEST_F(Save, WritesInPlaceWhereNoTemporaryFileCanBeMade) {
  // A writable file in a folder the user may not write to.
  const auto locked = dir / "locked";
  fs::create_directory(locked);
  const auto path = locked / "shared.md";
  write_bytes(path, "old text, longer than the new one");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const ino_t inode = inode_of(path);

  EXPECT_EQ(as_ordinary_user([&] { return save(path, "new text"); }), "");
  EXPECT_EQ(read_bytes(path), "new text");
  EXPECT_EQ(inode_of(path), inode);  // the same file, rewritten
  EXPECT_EQ(mode_of(path), 0666u);
  EXPECT_EQ(names_in(locked), std::vector<std::string>{"shared.md"});
}

class SaveOnSmallDisk : public Save {
 protected:
  void SetUp() override {
    disk_.emplace(dir / "disk", "size=64k,mode=0755");
    if (!disk_->mounted()) GTEST_SKIP() << disk_->error() << " (needs the right to mount)";
  }
  std::optional<ScopedTmpfs> disk_;
};

TEST_F(SaveOnSmallDisk, FullDiskLeavesTheOldFile) {
  const auto path = dir / "disk" / "note.md";
  const std::string original(20000, 'o');
  write_bytes(path, original);
  EXPECT_EQ(save(path, std::string(100000, 'n')), "No space left on device (os error 28)");
  EXPECT_TRUE(read_bytes(path) == original);
  EXPECT_EQ(names_in(dir / "disk"), std::vector<std::string>{"note.md"});
}

TEST_F(SaveOnSmallDisk, FullDiskLeavesTheOldFileWhenWritingInPlace) {
  // The folder is not writable for the user, so the save goes in place; the room is claimed
  // before anything is overwritten.
  const auto path = dir / "disk" / "note.md";
  const std::string original(20000, 'o');
  write_bytes(path, original);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(as_ordinary_user([&] { return save(path, std::string(100000, 'n')); }),
            "No space left on device (os error 28)");
  EXPECT_TRUE(read_bytes(path) == original);
}

TEST_F(SaveOnSmallDisk, ReadOnlyFileSystem) {
  const auto path = dir / "disk" / "note.md";
  write_bytes(path, "kept");
  ASSERT_TRUE(disk_->remount_read_only());
  EXPECT_EQ(save(path, "new"), "Read-only file system (os error 30)");
  EXPECT_EQ(save(dir / "disk" / "other.md", "new"), "Read-only file system (os error 30)");
  EXPECT_EQ(read_bytes(path), "kept");
  EXPECT_EQ(names_in(dir / "disk"), std::vector<std::string>{"note.md"});
}

}  // namespace
}  // namespace velumen::files

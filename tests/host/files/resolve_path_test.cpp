// One name for one file: links, `.` and `..`, relative names and files that do not exist yet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/resolve_path.hpp"
#include "test_support.hpp"

namespace velumen::files {
namespace {

using testing::TempDir;
using testing::write_bytes;

namespace fs = std::filesystem;

class ResolvePath : public ::testing::Test {
 protected:
  ResolvePath() {
    fs::create_directories(dir / "real" / "sub");
    write_bytes(dir / "real" / "a.md", "x");
    fs::create_directory_symlink("real", dir / "link");
    fs::create_symlink("real/a.md", dir / "a-link.md");
    fs::create_symlink("real/later.md", dir / "dangling.md");
    root = fs::canonical(dir.path()).string();
  }
  std::string resolved(const std::string& path) {
    const auto result = resolve_path(path);
    return result.ok() ? result.value() : "error: " + result.error();
  }
  TempDir dir;
  std::string root;  // the temporary folder's own canonical name
};

TEST_F(ResolvePath, GivesEveryNameOfAFileTheSameAnswer) {
  const std::string real = root + "/real/a.md";
  for (const fs::path& name : {dir / "real" / "a.md", dir / "link" / "a.md", dir / "a-link.md",
                                  dir / "real" / "." / "a.md", dir / "real" / "sub" / ".." / "a.md",
                                  dir / "link" / "sub" / ".." / "a.md"}) {
    EXPECT_EQ(resolved(name.string()), real) << name;
  }
  EXPECT_EQ(resolved((dir / "real").string() + "//a.md"), real);
  EXPECT_EQ(resolved((dir / "real").string() + "/"), root + "/real");
}

TEST_F(ResolvePath, AFileNotThereYetKeepsItsNameUnderItsResolvedFolder) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {(dir / "link" / "new.md").string(), root + "/real/new.md"},
      {(dir / "link" / "." / "new.md").string(), root + "/real/new.md"},
      {(dir / "link" / "missing" / ".." / "new.md").string(), root + "/real/new.md"},
      {(dir / "link" / "missing" / "deeper" / "new.md").string(), root + "/real/missing/deeper/new.md"},
      {(dir / "link" / "new.md").string() + "/", root + "/real/new.md"},
      // `..` after a part that does not exist is taken by name, and may land on a file that does.
      {(dir / "missing" / ".." / "a-link.md").string(), root + "/real/a.md"},
      // A link that leads nowhere yet is named as itself.
      {(dir / "dangling.md").string(), root + "/dangling.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(c.path), c.expected) << c.path;
}

TEST_F(ResolvePath, TakesARelativeNameAgainstTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(dir / "link");
  const std::string relative = resolved("a.md"), parent = resolved("../a-link.md"), fresh = resolved("./new.md");
  fs::current_path(before);
  EXPECT_EQ(relative, root + "/real/a.md");
  EXPECT_EQ(parent, root + "/real/a.md");  // `..` of the folder the link leads to
  EXPECT_EQ(fresh, root + "/real/new.md");
}

TEST_F(ResolvePath, RefusesWhatNamesNoFile) {
  EXPECT_EQ(resolved((dir / "real" / "a.md").string() + std::string(1, '\0') + "x"),
            "error: Invalid argument (os error 22)");
  EXPECT_EQ(resolved(""), "error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velumen::files

/*
 * Checks how a command line is split into an action and a list of absolute file names, and which
 * arguments are refused. The caller's folder is passed in as text, so relative names are joined to
 * it and not to the folder the test runs in. Table-driven tests cover whole command lines, and the
 * last test calls the path helper directly for the cases around the root.
 */
#include "instance/launch_arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velumen::instance {
namespace {

using Action = LaunchArguments::Action;
using Strings = std::vector<std::string>;

TEST(LaunchArguments, TakesFilesAndOptionsApart) {
  struct Case {
    Strings arguments;
    Action action;
    Strings files;
  };
  // Names given beside an option are kept, and of two action options the first one wins:
  // "--version" then "--help" gives version. In "sub/./c.md/" the "." and the trailing slash are
  // dropped, giving "/caller/sub/c.md".
  const std::vector<Case> cases{
      {{}, Action::start, {}},
      {{"a.md", "/abs/b.md"}, Action::start, {"/caller/a.md", "/abs/b.md"}},
      {{"./a.md", "sub//b.md", "sub/./c.md/"}, Action::start, {"/caller/a.md", "/caller/sub/b.md", "/caller/sub/c.md"}},
      // ".." is kept: over a symbolic link it is not the folder the text before it names.
      {{"../d.md", "/x/../e.md"}, Action::start, {"/caller/../d.md", "/x/../e.md"}},
      // "-" alone is a name, and "--" makes every later argument one.
      {{"-"}, Action::start, {"/caller/-"}},
      {{"--", "-x.md", "--", "--help"}, Action::start, {"/caller/-x.md", "/caller/--", "/caller/--help"}},
      {{"笔记 一.md"}, Action::start, {"/caller/笔记 一.md"}},
      {{"a.md", "--help"}, Action::help, {"/caller/a.md"}},
      {{"-h"}, Action::help, {}},
      {{"--version", "--help"}, Action::version, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Result<LaunchArguments> parsed = parse_arguments(c.arguments, "/caller");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->action, c.action);
    EXPECT_EQ(parsed->files, c.files);
  }
}

TEST(LaunchArguments, RefusesWhatIsNeitherAnOptionNorAFileName) {
  struct Case {
    Strings arguments;
    std::string working_folder;
    std::string must_contain;
  };
  // "--help=1" is refused whole, not read as "--help". In the last case a relative name has no
  // folder to be joined to.
  const std::vector<Case> cases{
      {{"a.md", "--bogus"}, "/caller", "'--bogus'"},
      {{"-x"}, "/caller", "'-x'"},
      {{"--help=1"}, "/caller", "'--help=1'"},
      {{"a.md", ""}, "/caller", "empty"},
      {{"a.md"}, "", "'a.md'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Result<LaunchArguments> parsed = parse_arguments(c.arguments, c.working_folder);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find(c.must_contain), std::string::npos) << parsed.error();
  }
}

TEST(LaunchArguments, AbsoluteNamesNeedNoWorkingFolder) {
  Result<LaunchArguments> parsed = parse_arguments({"/abs/a.md"}, "");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->files, Strings{"/abs/a.md"});
}

TEST(LaunchArguments, AbsolutePathOfTheRootAndOfARootedFolder) {
  EXPECT_EQ(absolute_path("/", "/caller"), "/");
  // Empty and "." segments vanish, leaving just the root's slash. The next two checks show that a
  // slash at the end of the folder is neither doubled nor kept.
  EXPECT_EQ(absolute_path("//.//", "/caller"), "/");
  EXPECT_EQ(absolute_path("a.md", "/"), "/a.md");
  EXPECT_EQ(absolute_path(".", "/caller/"), "/caller");
}

}  // namespace
}  // namespace velumen::instance

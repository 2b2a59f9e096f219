// The overflow file of the tab cache through the bridge dispatcher: atomic writes into the data
// folder, reading back, a missing file, unusable folders and unreadable files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "files/tab_cache_overflow.hpp"
#include "test_support.hpp"

namespace velumen::files {
namespace {

using bridge::Json;
using bridge::Outcome;
using testing::QueueRunner;
using testing::as_ordinary_user;
using testing::names_in;
using testing::read_bytes;
using testing::TempDir;
using testing::utf8;
using testing::write_bytes;

namespace fs = std::filesystem;

// Each test registers the commands on its own dispatcher with a runner that only queues work. A
// call therefore goes dispatch, queue, drain, answer, and everything runs on the test's thread.
class Overflow : public ::testing::Test {
 protected:
  // The data folder does not exist until the first write needs it.
  void use_folder(fs::path folder) {
    // A fresh dispatcher drops the commands bound to the previous folder, so a test can call this
    // again after the constructor has. The parameter is moved from in the next step, which is why
    // registration reads the member.
    dispatcher = bridge::Dispatcher();
    this->folder = std::move(folder);
    register_tab_cache_overflow_commands(dispatcher, runner, this->folder.string());
  }
  Overflow() { use_folder(dir / "data" / "org.example"); }

  std::string call(const std::string& name, Json args = Json::object()) {
    std::vector<Outcome> answers;
    dispatcher.dispatch(name, args, [&](Outcome outcome) { answers.push_back(std::move(outcome)); });
    EXPECT_TRUE(answers.empty()) << name << " answered before its work ran";
    // Draining also runs tasks that queued tasks add, so the count checked next is final.
    runner.drain();
    EXPECT_EQ(answers.size(), 1u) << name;
    if (answers.empty()) return "no answer";
    // A text value is dumped as JSON and starts with a quotation mark, so it cannot be mistaken
    // for the "error: " form.
    return answers.front().ok() ? answers.front().value().dump() : "error: " + answers.front().error();
  }
  std::string write(const std::string& content) {
    Json args = Json::object();
    args["content"] = content;
    return call("write_tab_cache_overflow", args);
  }
  fs::path file() const { return folder / kTabCacheOverflowName; }

  TempDir dir;
  QueueRunner runner;
  bridge::Dispatcher dispatcher;
  fs::path folder;
};

TEST_F(Overflow, WritesIntoAFolderItMakesAndReadsTheTextBack) {
  const std::string cache = utf8({'{', '"', 0x4E2D, 0x6587, '"', ':', 0x1F600, '}'});
  // Neither folder nor file exists yet, and reading answers null instead of an error.
  EXPECT_EQ(call("read_tab_cache_overflow"), "null");
  EXPECT_EQ(write(cache), "null");
  EXPECT_EQ(read_bytes(file()), cache);
  EXPECT_EQ(call("read_tab_cache_overflow"), Json(cache).dump());
  // Replaced whole, with no temporary file left beside it.
  EXPECT_EQ(write("{}"), "null");
  EXPECT_EQ(read_bytes(file()), "{}");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{kTabCacheOverflowName});
}

TEST_F(Overflow, RemovingOrSettingAsideAMissingFileIsNoFailure) {
  for (const char* command : {"remove_tab_cache_overflow", "set_aside_tab_cache_overflow"}) {
    EXPECT_EQ(call(command), "null") << command;
  }
  write("{}");
  EXPECT_EQ(call("remove_tab_cache_overflow"), "null");
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(call("read_tab_cache_overflow"), "null");
}

TEST_F(Overflow, SetsAnUnreadableFileAsideInsteadOfLosingIt) {
  // Cut-off JSON stands for a damaged cache. Its bytes must turn up unchanged under the other
  // name, while reading answers null as for a missing file.
  write("{\"tabs\": [");
  EXPECT_EQ(call("set_aside_tab_cache_overflow"), "null");
  EXPECT_EQ(call("read_tab_cache_overflow"), "null");
  EXPECT_EQ(read_bytes(folder / kUnreadableOverflowName), "{\"tabs\": [");
}

TEST_F(Overflow, ReadRefusesBytesThatAreNotUtf8) {
  // No write command has run here, and write_bytes does not create folders.
  fs::create_directories(folder);
  // C4 opens a two-byte UTF-8 sequence, but E3 is not a continuation byte (80 to BF), so the text
  // is malformed.
  write_bytes(file(), "{\"c\":\"\xC4\xE3\"}");
  EXPECT_EQ(call("read_tab_cache_overflow"), "error: the file is not valid UTF-8");
  EXPECT_EQ(read_bytes(file()), "{\"c\":\"\xC4\xE3\"}");
}

TEST_F(Overflow, AnUnusableFolderIsTheSystemMessageAndTouchesNothing) {
  // The data folder's place is taken by a regular file.
  write_bytes(dir / "plain", "kept");
  // With a regular file in the middle of the path the system reports error 20, not the "no such
  // file" that reading and removing accept as a missing file.
  use_folder(dir / "plain" / "org.example");
  EXPECT_EQ(write("{}"), "error: Not a directory (os error 20)");
  EXPECT_EQ(call("read_tab_cache_overflow"), "error: Not a directory (os error 20)");
  EXPECT_EQ(call("remove_tab_cache_overflow"), "error: Not a directory (os error 20)");
  EXPECT_EQ(read_bytes(dir / "plain"), "kept");
}

TEST_F(Overflow, AFailedWriteKeepsThePreviousFile) {
  write("old");
  fs::permissions(file(), fs::perms::owner_read);
  // Without write permission on the folder no temporary file can be made there, and the file's own
  // mode rules out rewriting it in place.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string answer = as_ordinary_user([&] { return write("new"); });
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
  EXPECT_EQ(read_bytes(file()), "old");
}

TEST_F(Overflow, WriteWithoutContentIsRefusedBeforeAnyWork) {
  std::vector<Outcome> answers;
  // The shared helper expects no answer before draining, so this test dispatches directly: the
  // refusal must arrive during the dispatch itself, with nothing queued and no folder made.
  dispatcher.dispatch("write_tab_cache_overflow", Json::object(), [&](Outcome o) { answers.push_back(std::move(o)); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers.front().ok());
  EXPECT_TRUE(runner.queue.empty());
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace velumen::files

// The five file commands through the bridge dispatcher, with a scripted dialog and a task runner
// that keeps the UI and background queues apart so the tests can see where work runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "files/file_commands.hpp"
#include "test_support.hpp"

namespace velumen::files {
namespace {

using bridge::Json;
using bridge::Outcome;
using testing::read_bytes;
using testing::TempDir;
using testing::utf8;
using testing::write_bytes;

namespace fs = std::filesystem;

// Which queue a piece of code is running from. Caller means outside a queued task, for example in
// the test body or directly inside dispatch.
enum class Where { Caller, Ui, Background };

// The explicit length of 17 keeps the NUL and what follows it: 13 characters of path, the NUL,
// then ".md". Built from the bare literal, the string would end at the NUL and be a plain
// "/etc/hostname".
std::string path_with_nul() { return std::string("/etc/hostname\0.md", 17); }

// Stores tasks instead of running them, so a test can look at the queues between dispatch and
// execution and choose what runs. There are no threads: a task runs inside drain, pass_time or a
// loop in the test itself.
class QueueRunner final : public TaskRunner {
 public:
  void run_in_background(std::function<void()> task) override { background.push_back(std::move(task)); }
  void run_on_ui(std::function<void()> task) override { ui.push_back(std::move(task)); }
  // The clock stands still: delayed work waits until the test lets the time pass.
  void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    // The delay is stored so that a test can check it, and is not compared with a clock.
    later.push_back({delay, std::move(task)});
  }
  // Runs the delayed tasks in the order they were added, whatever their delay, and marks them as
  // UI work. Tasks in ui and background are left alone, which lets a test fire a time limit while
  // the work is still waiting.
  void pass_time() {
    // The tasks are taken out first because a running task may add to later. Growing the vector
    // during the loop would invalidate the iteration, and this way a newly added task waits for
    // the next pass_time.
    auto due = std::move(later);
    later.clear();
    for (auto& [delay, task] : due) {
      where = Where::Ui;
      task();
      where = Where::Caller;
    }
  }

  // Runs queued tasks, UI first, until both queues are empty.
  void drain() {
    while (!ui.empty() || !background.empty()) {
      // The queue is chosen afresh for each task, so an answer posted to the UI by a background
      // task runs before the next background task. Delayed tasks are not touched here.
      auto& queue = !ui.empty() ? ui : background;
      // Moved out and popped before it runs, since the task may itself push to the same queue.
      auto task = std::move(queue.front());
      queue.pop_front();
      where = &queue == &ui ? Where::Ui : Where::Background;
      task();
      where = Where::Caller;
    }
  }

  std::deque<std::function<void()>> ui, background;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> later;
  // Set around each task by drain and pass_time, and read by ScriptedDialogs to record where a
  // dialog was asked for.
  Where where = Where::Caller;
};

// Answers at once, inside the choose call, with whatever the test put in answer, and keeps a
// record of each request.
class ScriptedDialogs final : public Dialogs {
 public:
  // Only a reference is kept, so the runner has to outlive the dialogs.
  explicit ScriptedDialogs(const QueueRunner& runner) : runner_(runner) {}

  void choose_file_to_open(const FileFilter& filter, DialogDone done) override {
    // Recorded before done runs, so the entry is there whatever the callback goes on to do. An
    // open dialog has no proposed name or folder, hence the two empty strings.
    shown.push_back({"open", filter, "", runner_.where, ""});
    done(answer);
  }
  void choose_file_to_save(const FileFilter& filter, const SaveProposal& proposal,
                           DialogDone done) override {
    shown.push_back({"save", filter, proposal.name, runner_.where, proposal.folder});
    done(answer);
  }

  struct Shown {
    std::string kind;
    FileFilter filter;
    std::string default_name;
    Where where;
    std::string folder;
  };
  std::vector<Shown> shown;
  // Stays set between calls, so a test that wants another reply has to change or reset it.
  std::optional<std::string> answer;  // what the user picks; nothing means cancel

 private:
  const QueueRunner& runner_;
};

class FileCommands : public ::testing::Test {
 protected:
  // The commands are registered in the constructor body, when the dispatcher, runner and dialogs
  // are already built. GoogleTest makes a new fixture for each test, so queues and dialog records
  // start empty.
  FileCommands() { register_file_commands(dispatcher, runner, dialogs); }

  // Dispatches one call, runs everything it queued and returns its single answer.
  Outcome call(const std::string& name, Json args) {
    std::vector<Outcome> answers;
    // The callback refers to the local vector, so it must run before this method returns. That is
    // why the drain follows here and is not left to the test.
    dispatcher.dispatch(name, args, [&](Outcome outcome) { answers.push_back(std::move(outcome)); });
    // An early error is allowed, because bad arguments are refused without queueing work. An early
    // success would mean the work ran inside dispatch, on the caller's side.
    EXPECT_TRUE(answers.empty() || !answers.front().ok()) << name << " answered before any work ran";
    runner.drain();
    EXPECT_EQ(answers.size(), 1u) << name;
    // EXPECT_EQ does not stop the method, so the placeholder error keeps front() from being called
    // on an empty vector.
    return answers.empty() ? Outcome(Error{"no answer"}) : std::move(answers.front());
  }

  // Folds success and failure into one string, so a single comparison checks both which it was and
  // what it held. A value is JSON text: a string answer carries quotes, which is why the tests
  // compare with Json(path).dump(). No JSON text begins with "error: ", so the two forms cannot be
  // confused.
  static std::string text_of(const Outcome& outcome) {
    return outcome.ok() ? outcome.value().dump() : "error: " + outcome.error();
  }

  void expect_markdown_dialog(const std::string& kind, const std::string& default_name) {
    // Exactly one dialog is expected, so a test that makes several calls has to clear shown
    // between them. A failed ASSERT leaves this helper only; the test that called it goes on.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const auto& shown = dialogs.shown.front();
    EXPECT_EQ(shown.kind, kind);
    EXPECT_EQ(shown.filter.name, "Markdown");
    EXPECT_EQ(shown.filter.extensions, (std::vector<std::string>{"md", "markdown", "txt"}));
    EXPECT_EQ(shown.default_name, default_name);
    EXPECT_EQ(shown.where, Where::Ui);
  }

  TempDir dir;
  bridge::Dispatcher dispatcher;
  QueueRunner runner;
  ScriptedDialogs dialogs{runner};
};

TEST_F(FileCommands, OpenFileAnswersPathTextAndLabelInThatOrder) {
  const std::string path = (dir / "gb.md").string();
  // These four bytes are not valid UTF-8: C4 opens a two-byte sequence, but E3 is no continuation
  // byte. Read as GB18030 they are the two characters U+4F60 and U+597D.
  write_bytes(path, "\xC4\xE3\xBA\xC3");
  dialogs.answer = path;
  const Outcome outcome = call("open_file", Json::object());
  expect_markdown_dialog("open", "");
  // The keys are added in the order the answer must have. The comparison is made on the dumped
  // text, so a different order fails as surely as a different value.
  Json expected = Json::object();
  expected["path"] = path;
  expected["content"] = utf8({0x4F60, 0x597D});
  expected["encoding"] = "GB18030";
  expected["replaced"] = 0;
  expected["nuls"] = 0;
  EXPECT_EQ(text_of(outcome), expected.dump());
}

TEST_F(FileCommands, CancelledOpenIsAllNullAndReadsNothing) {
  dialogs.answer.reset();
  std::vector<Outcome> answers;
  // Dispatched by hand and not through call, because the check that follows needs to see the queue
  // before it is drained.
  dispatcher.dispatch("open_file", Json::object(), [&](Outcome o) { answers.push_back(std::move(o)); });
  ASSERT_EQ(runner.ui.size(), 1u);
  runner.drain();
  ASSERT_EQ(answers.size(), 1u);
  // A cancelled dialog is a success, not an error, and all five keys are still present.
  EXPECT_EQ(text_of(answers.front()), R"({"path":null,"content":null,"encoding":null,"replaced":null,"nuls":null})");
  expect_markdown_dialog("open", "");
}

TEST_F(FileCommands, OpenFileOfAFileThatVanishedFails) {
  // The file is never created, so the dialog hands back a path that fails on opening, as when a
  // file is deleted after it was picked.
  dialogs.answer = (dir / "gone.md").string();
  EXPECT_EQ(text_of(call("open_file", Json::object())), "error: No such file or directory (os error 2)");
}

TEST_F(FileCommands, ReadsRunInTheBackground) {
  const std::string path = (dir / "a.md").string();
  write_bytes(path, "abc");
  for (const char* command : {"open_by_path", "read_file", "file_stat", "resolve_path"}) {
    SCOPED_TRACE(command);
    std::vector<Outcome> answers;
    dispatcher.dispatch(command, {{"path", path}}, [&](Outcome o) { answers.push_back(std::move(o)); });
    EXPECT_TRUE(answers.empty());
    // Checked before draining: one background task and nothing for the UI, so no file work is
    // waiting on the UI queue. The drain below also empties the queues for the next command.
    EXPECT_TRUE(runner.ui.empty());
    EXPECT_EQ(runner.background.size(), 1u);
    runner.drain();
    EXPECT_EQ(answers.size(), 1u);
  }
}

TEST_F(FileCommands, OpenByPathAndReadFile) {
  const std::string path = (dir / "le.md").string();
  // The literal is split because "\xFEA" would be read as one hex escape. The length of 6 counts
  // the two-byte mark and two UTF-16 units, whose NULs would otherwise end the string.
  write_bytes(path, std::string("\xFF\xFE" "A\0B\0", 6));
  EXPECT_EQ(text_of(call("open_by_path", {{"path", path}})),
            R"({"content":"AB","encoding":"UTF-16 LE","replaced":0,"nuls":0})");
  // The same file through read_file gives the text alone, without encoding or counts. The inner
  // quotes come from the JSON dump.
  EXPECT_EQ(text_of(call("read_file", {{"path", path}})), R"("AB")");

  const std::string missing = (dir / "missing.md").string();
  EXPECT_EQ(text_of(call("open_by_path", {{"path", missing}})), "error: No such file or directory (os error 2)");
  EXPECT_EQ(text_of(call("read_file", {{"path", missing}})), "error: No such file or directory (os error 2)");
  // A missing file is an error for the two reading commands but an ordinary answer for file_stat,
  // with zero for time and size.
  EXPECT_EQ(text_of(call("file_stat", {{"path", missing}})), R"({"exists":false,"mtime_ms":0,"len":0})");
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FileCommands, SaveWithAPathWritesThereAndAnswersThePath) {
  // The path comes back exactly as given, even when it is not in normal form.
  const std::string path = (dir / "." / "saved.md").string();
  EXPECT_EQ(text_of(call("save_file", {{"path", path}, {"content", "abc"}})), Json(path).dump());
  EXPECT_EQ(read_bytes(path), "abc");
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FileCommands, SaveWithoutAPathAsksWhere) {
  const std::string chosen = (dir / "chosen.md").string();
  dialogs.answer = chosen;
  // A null path and an absent one have to behave alike: both lead to the dialog.
  for (Json args : {Json{{"path", nullptr}, {"content", "text"}}, Json{{"content", "text"}}}) {
    SCOPED_TRACE(args.dump());
    dialogs.shown.clear();
    EXPECT_EQ(text_of(call("save_file", args)), Json(chosen).dump());
    expect_markdown_dialog("save", "untitled.md");
    EXPECT_EQ(read_bytes(chosen), "text");
  }
}

TEST_F(FileCommands, SaveDialogProposesTheDocumentsNameInItsFolder) {
  // Cancelled in each case, so the folders named below need not exist and nothing is written. What
  // is tested is the proposal the dialog received.
  dialogs.answer.reset();
  struct Case {
    Json args;
    std::string name, folder;
  };
  // name and near are judged separately: in the last case ".." is turned down as a name and
  // replaced by "untitled.md", while "/a.md" still yields its folder "/". An empty folder means
  // that none is proposed.
  const std::vector<Case> cases = {
      {{{"content", "x"}, {"name", "笔记.md"}, {"near", "/home/u/docs/笔记.md"}}, "笔记.md", "/home/u/docs"},
      // An untitled document: its own title, and the dialog's own choice of folder.
      {{{"content", "x"}, {"name", "未命名.md"}, {"near", nullptr}}, "未命名.md", ""},
      // A relative path says nothing about a folder; a name with a slash is no file name.
      {{{"content", "x"}, {"name", "a/b.md"}, {"near", "b.md"}}, "untitled.md", ""},
      {{{"content", "x"}, {"name", ".."}, {"near", "/a.md"}}, "untitled.md", "/"},
  };
  for (const auto& [args, name, folder] : cases) {
    SCOPED_TRACE(args.dump());
    dialogs.shown.clear();
    EXPECT_EQ(text_of(call("save_file", args)), "null");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].default_name, name);
    EXPECT_EQ(dialogs.shown[0].folder, folder);
  }
}

TEST_F(FileCommands, HomeFolderIsTheUsersHome) {
  const char* home = std::getenv("HOME");
  // The test needs HOME in the environment. It stops here without it, since a JSON string cannot
  // be built from a null pointer.
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(text_of(call("home_folder", Json::object())), Json(home).dump());
}

TEST_F(FileCommands, CancelledSaveAnswersNullAndWritesNothing) {
  dialogs.answer.reset();
  EXPECT_EQ(text_of(call("save_file", {{"path", nullptr}, {"content", "text"}})), "null");
  EXPECT_TRUE(runner.background.empty());
  // The temporary folder was empty at the start, so an empty listing shows that no file was left,
  // under whatever name.
  EXPECT_TRUE(testing::names_in(dir.path()).empty());
}

TEST_F(FileCommands, SaveFailureIsTheSystemMessage) {
  // The parent folder is never created; saving does not make it but reports the failure.
  const std::string path = (dir / "no-folder" / "a.md").string();
  EXPECT_EQ(text_of(call("save_file", {{"path", path}, {"content", "x"}})),
            "error: No such file or directory (os error 2)");
}

TEST_F(FileCommands, AFileOpenedAsUtf16IsSavedAsUtf8) {
  const std::string path = (dir / "round.md").string();
  // Little-endian UTF-16: the mark FF FE, then 60 4F for U+4F60 and 0A 00 for the line break, six
  // bytes in all.
  write_bytes(path, std::string("\xFF\xFE\x60\x4F\n\0", 6));
  const Outcome opened = call("open_by_path", {{"path", path}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  const std::string text = opened.value()["content"].get<std::string>();
  // Only the text goes back, not the encoding label, so the save cannot restore UTF-16. The file
  // then holds E4 BD A0 0A, with no mark in front.
  ASSERT_TRUE(call("save_file", {{"path", path}, {"content", text}}).ok());
  EXPECT_EQ(read_bytes(path), utf8({0x4F60, '\n'}));
}

TEST_F(FileCommands, ArgumentsAreDeclaredAsTheCommandsNeedThem) {
  // The dispatcher refuses bad arguments; what matters here is which ones each command declares.
  const std::string path = (dir / "a.md").string();
  struct Case {
    const char* command;
    Json args;
  };
  // A null path is refused by file_stat although save_file accepts one and asks for a place. The
  // case without content has a valid path, so the later check that the file does not exist is
  // about that one.
  const Case refused[] = {
      {"open_by_path", Json::object()},
      {"read_file", {{"path", 7}}},
      {"file_stat", {{"path", nullptr}}},
      {"save_file", {{"path", path}}},
      {"save_file", {{"path", 1}, {"content", "x"}}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const Outcome outcome = call(c.command, c.args);
    ASSERT_FALSE(outcome.ok());
    // The message has to name the command that was refused.
    EXPECT_NE(outcome.error().find(c.command), std::string::npos) << outcome.error();
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FileCommands, FileStatReportsSizeAndTruncatedTime) {
  const auto path = dir / "stamp.md";
  write_bytes(path, "12345");
  struct Case {
    timespec mtime;
    std::uint64_t mtime_ms;
  };
  // Time is cut to whole milliseconds, not rounded: 1 s and 234500000 ns give 1000 + 234 = 1234,
  // and the third case ends in 999 where rounding would carry into the next second. Times before
  // 1970 become 0, since the expected value is unsigned.
  const Case cases[] = {
      {{1, 234500000}, 1234},              // 1970-01-01 00:00:01.2345
      {{0, 999999}, 0},
      {{1700000000, 999999999}, 1700000000999},
      {{-1, 500000000}, 0},                // half a second before 1970
      {{-86400 * 365, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mtime.tv_sec);
    // utimensat takes the access time first and the modification time second; both get the same
    // value here.
    const timespec times[2] = {c.mtime, c.mtime};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Json expected = Json::object();
    expected["exists"] = true;
    expected["mtime_ms"] = c.mtime_ms;
    expected["len"] = 5;
    EXPECT_EQ(text_of(call("file_stat", {{"path", path.string()}})), expected.dump());
  }
}

TEST_F(FileCommands, FileStatFollowsLinks) {
  write_bytes(dir / "target.md", "1234567");
  // A relative link target is resolved from the folder the link is in, so this works whatever the
  // current directory is.
  fs::create_symlink("target.md", dir / "link.md");
  fs::create_symlink("nowhere.md", dir / "dangling.md");
  const Outcome linked = call("file_stat", {{"path", (dir / "link.md").string()}});
  ASSERT_TRUE(linked.ok());
  // Seven is the size of the target's content. The link's own size would be 9, the length of the
  // name "target.md".
  EXPECT_EQ(linked.value()["len"], 7);
  EXPECT_EQ(text_of(call("file_stat", {{"path", (dir / "dangling.md").string()}})),
            R"({"exists":false,"mtime_ms":0,"len":0})");
}

TEST_F(FileCommands, OpenRecordsSayWhatTheDecodingLostAndHowManyNulsTheTextHolds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string content;
    const char* encoding;
    int replaced, nuls;
  };
  // The first case holds EF BF BD, which is valid UTF-8 for U+FFFD, so replaced stays 0. In the
  // second, FF cannot be decoded and becomes U+FFFD, so replaced is 1, and the one NUL is counted
  // separately. The third is valid UTF-8 as it stands, with two NULs.
  const Case cases[] = {
      // A U+FFFD the file holds is text, not a loss.
      {"real.md", "a\xEF\xBF\xBD", utf8({'a', 0xFFFD}), "UTF-8", 0, 0},
      // A byte no encoding takes, beside a NUL (one NUL is no sign of a binary).
      {"lost.md", std::string("a\0b\xFF", 4), utf8({'a', 0, 'b', 0xFFFD}), "GB18030", 1, 1},
      // UTF-16 without a mark: its NULs stay in the text, and the record says so.
      {"wide.md", std::string("A\0B\0", 4), std::string("A\0B\0", 4), "UTF-8", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    write_bytes(path, c.bytes);
    Json read = Json::object();
    read["content"] = c.content;
    read["encoding"] = c.encoding;
    read["replaced"] = c.replaced;
    read["nuls"] = c.nuls;
    EXPECT_EQ(text_of(call("open_by_path", {{"path", path}})), read.dump());
    dialogs.answer = path;
    Json opened = Json::object();
    opened["path"] = path;
    // Appended after path, so open_file must answer the path followed by the very record
    // open_by_path gives, in the same order.
    opened.insert(read.begin(), read.end());
    EXPECT_EQ(text_of(call("open_file", Json::object())), opened.dump());
    EXPECT_EQ(text_of(call("read_file", {{"path", path}})), Json(c.content).dump());
  }
}

TEST_F(FileCommands, RefusalsOfReadingArePlainErrors) {
  // Opening a pipe for reading normally blocks until there is a writer, and /dev/zero has no end.
  // Without a refusal before the read, this test would hang and not merely fail.
  ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);
  // The 75% in the expected message is 15 of 20 bytes: 02 01 01, nine NULs, then 03 00 and the
  // last 00. The letters ELF and 3E are printable, and 7F is not counted. The literal is split so
  // that E is not taken into the hex escape.
  write_bytes(dir / "program.md", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0", 20));
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {(dir / "pipe.md").string(), "不是普通文件（命名管道）"},
      {"/dev/zero", "不是普通文件（设备）"},
      {dir.path().string(), "不是普通文件（文件夹）"},
      {(dir / "program.md").string(), "这不是文本文件：约 75% 的字节是控制字符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (const char* command : {"open_by_path", "read_file"}) {
      EXPECT_EQ(text_of(call(command, {{"path", c.path}})), std::string("error: ") + c.error) << command;
    }
  }
}

// Work that never finishes stands for a read, a write or a look-up stuck in a hung network mount.
TEST_F(FileCommands, EveryCallIsAnsweredWithinTheBoundEvenWhenItsWorkNeverEnds) {
  const std::string path = (dir / "a.md").string();
  write_bytes(path, "abc");
  const std::string target = (dir / "written.md").string();
  struct Case {
    const char* command;
    Json args;
    std::optional<std::string> dialog;
  };
  const Case cases[] = {
      {"open_by_path", {{"path", path}}, std::nullopt},
      {"read_file", {{"path", path}}, std::nullopt},
      {"file_stat", {{"path", path}}, std::nullopt},
      {"resolve_path", {{"path", path}}, std::nullopt},
      {"save_file", {{"path", target}, {"content", "x"}}, std::nullopt},
      {"save_file", {{"path", nullptr}, {"content", "x"}}, target},
      {"open_file", Json::object(), path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    dialogs.answer = c.dialog;
    std::vector<Outcome> answers;
    dispatcher.dispatch(c.command, c.args, [&](Outcome o) { answers.push_back(std::move(o)); });
    // Running only the UI queue lets a dialog answer while the background work stays queued, which
    // is how the test plays work that never ends.
    while (!runner.ui.empty()) {  // the dialogs, not the work
      auto task = std::move(runner.ui.front());
      runner.ui.pop_front();
      task();
    }
    // One time limit per call, whether or not a dialog came first. pass_time empties later, so the
    // count starts from zero in the next case.
    ASSERT_EQ(runner.later.size(), 1u);
    EXPECT_EQ(runner.later.front().first, std::chrono::milliseconds(std::chrono::seconds(20)));
    EXPECT_TRUE(answers.empty());
    runner.pass_time();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(text_of(answers.front()), "error: 文件系统没有响应（20 秒内未完成）");
    // Work that had not even started by then is dropped, so the save did not happen later.
    runner.drain();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(FileCommands, WorkDoneInTimeIsTheAnswerAndTheBoundThenDoesNothing) {
  const std::string path = (dir / "a.md").string();
  write_bytes(path, "abc");
  std::vector<Outcome> answers;
  dispatcher.dispatch("read_file", {{"path", path}}, [&](Outcome o) { answers.push_back(std::move(o)); });
  // The opposite order to the test before: the work finishes first and the time limit fires
  // afterwards. A second answer from the limit would make the count 2.
  runner.drain();
  runner.pass_time();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(text_of(answers.front()), R"("abc")");
}

TEST_F(FileCommands, ResolvePathAnswersOneNameForOneFile) {
  fs::create_directory(dir / "real");
  write_bytes(dir / "real" / "a.md", "x");
  fs::create_directory_symlink("real", dir / "link");
  // canonical is used for the expected value too, because the temporary folder may itself be
  // reached through a link.
  const std::string real = fs::canonical(dir / "real" / "a.md").string();
  EXPECT_EQ(text_of(call("resolve_path", {{"path", (dir / "link" / "." / "a.md").string()}})), Json(real).dump());
  EXPECT_EQ(text_of(call("resolve_path", {{"path", (dir / "real" / ".." / "link" / "a.md").string()}})),
            Json(real).dump());
  // The file does not exist yet, so its folder is resolved and the name added unchanged:
  // link/new.md becomes real/new.md.
  EXPECT_EQ(text_of(call("resolve_path", {{"path", (dir / "link" / "new.md").string()}})),
            Json(fs::canonical(dir / "real").string() + "/new.md").dump());
  // Passed on as a C string, this path would end at the NUL and resolve to /etc/hostname, a
  // different file from the one named. It has to be an error instead.
  EXPECT_EQ(text_of(call("resolve_path", {{"path", path_with_nul()}})), "error: Invalid argument (os error 22)");
}

}  // namespace
}  // namespace velumen::files

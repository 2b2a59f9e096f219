// The export commands through the dispatcher, with a scripted save dialog and a scripted printer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "common/base64.hpp"
#include "export/export_commands.hpp"
#include "files/test_support.hpp"

namespace velumen::exporting {
namespace {

using bridge::Json;
using bridge::Outcome;
using files::testing::QueueRunner;
using files::testing::read_bytes;
using files::testing::TempDir;
using files::testing::write_bytes;
namespace fs = std::filesystem;

// Answers inside the call itself. An unset `answer`, the default, stands for a user who cancels.
class ScriptedDialogs final : public files::Dialogs {
 public:
  void choose_file_to_open(const files::FileFilter&, files::DialogDone done) override { done(std::nullopt); }
  void choose_file_to_save(const files::FileFilter& filter, const files::SaveProposal& proposal,
                           files::DialogDone done) override {
    // Recorded before the answer is given, so a test can also tell that no dialog was shown at
    // all.
    shown.push_back({filter.name, proposal.name});
    folders.push_back(proposal.folder);
    done(answer);
  }
  std::vector<std::pair<std::string, std::string>> shown;  // filter name, proposed name
  std::vector<std::string> folders;
  std::optional<std::string> answer;
};

// Writes what it is told to, or fails with the text it is given.
class ScriptedPrinter final : public PdfPrinter {
 public:
  void print_html(const std::string& html, const std::string& path, PrintDone done) override {
    // The page and the path are noted before the failure check, so a test can look for the scratch
    // file after a failed print too. A failing print writes nothing.
    printed.push_back(html);
    scratch = path;
    if (failure) {
      done(Error{*failure});
      return;
    }
    write_bytes(path, "%PDF-1.4 " + html);
    done(std::nullopt);
  }
  std::vector<std::string> printed;
  std::string scratch;
  std::optional<std::string> failure;
};

// Has one face, "Kept" in its regular and bold styles, and fails for "Broken".
class ScriptedFaces final : public PrintFaces {
 public:
  // Covers the three kinds of result: an error, no face, and a face. The data repeats the style
  // and the text, which shows that both arguments arrived.
  Result<std::optional<PrintFace>> face(const std::string& family, FaceStyle style, const std::string& text) override {
    if (family == "Broken") return Error{"cannot cut the face Broken"};
    if (family != "Kept" || style.italic) return std::optional<PrintFace>();
    return std::optional<PrintFace>(PrintFace{"font/ttf", (style.bold ? "bold:" : "regular:") + text});
  }
};

class ExportCommands : public ::testing::Test {
 protected:
  // The body runs after all members below are built, so the commands are registered with ready
  // objects.
  ExportCommands() { register_export_commands(dispatcher, runner, dialogs, printer, faces); }

  // Runs one command to its end and flattens the outcome to text: the JSON dump of a value, or
  // "error: " and the message. A command that answers twice or not at all fails the test here.
  std::string call(const std::string& name, Json args) {
    std::vector<Outcome> answers;
    dispatcher.dispatch(name, args, [&](Outcome outcome) { answers.push_back(std::move(outcome)); });
    // The callback refers to the local `answers`, so queued work has to run before this function
    // returns.
    runner.drain();
    EXPECT_EQ(answers.size(), 1u) << name;
    // EXPECT_EQ does not stop the test, and front() on an empty vector is undefined.
    if (answers.empty()) return "no answer";
    return answers.front().ok() ? answers.front().value().dump() : "error: " + answers.front().error();
  }

  TempDir dir;
  bridge::Dispatcher dispatcher;
  QueueRunner runner;
  ScriptedDialogs dialogs;
  ScriptedPrinter printer;
  ScriptedFaces faces;
};

TEST(Base64, EncodesEveryPaddingCase) {
  // Lengths 0 to 4 go through each padding. The bytes 00 ff fe split into the six-bit values 0,
  // 15, 63 and 62, which are "AP/+", so the last two letters of the alphabet are covered as well.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\0\xff\xfe", 3), "AP/+"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text) << text;
}

TEST(ExportFileName, ReplacesTheExtensionOfASafeName) {
  // Just the last extension is replaced, and a leading dot does not start one. An empty name,
  // "..", or a name with a slash or backslash becomes "untitled", so the proposal cannot point
  // into another folder.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"notes.md", "html", "notes.html"},
      {"报告.markdown", "pdf", "报告.pdf"},
      {"a.b.md", "pdf", "a.b.pdf"},
      {"README", "html", "README.html"},
      {".hidden", "html", ".hidden.html"},
      {"", "pdf", "untitled.pdf"},
      {"../etc/passwd", "html", "untitled.html"},
      {"dir\\x.md", "html", "untitled.html"},
      {"..", "pdf", "untitled.pdf"},
  };
  for (const auto& [name, extension, expected] : cases) EXPECT_EQ(export_file_name(name, extension), expected) << name;
}

TEST_F(ExportCommands, ReadPictureAnswersTypeAndDataAndRefusesWhatIsNoPicture) {
  // The length is given because the text holds zero bytes: 8 of signature, 4 of chunk length and 4
  // of chunk name make 16.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "rest";
  write_bytes((dir / "a.png").string(), png);
  write_bytes((dir / "fake.png").string(), "just text\n");
  write_bytes((dir / "real.txt").string(), png);
  // Opening a pipe for reading normally blocks until a writer comes, and there is none here: a
  // command that simply opened it would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(call("read_picture", {{"path", (dir / "a.png").string()}}),
            Json({{"type", "image/png"}, {"data", base64_encode(png)}}).dump());
  // Name and content must both be those of a picture: the first file has only the name, the second
  // only the content, and the third is not a regular file.
  for (const char* name : {"fake.png", "real.txt", "pipe.png"}) {
    const std::string path = (dir / name).string();
    EXPECT_EQ(call("read_picture", {{"path", path}}), "error: not a picture: " + path);
  }
  // A missing file gives the system's message, not the "not a picture" one.
  EXPECT_EQ(call("read_picture", {{"path", (dir / "gone.png").string()}}),
            "error: No such file or directory (os error 2)");
}

TEST_F(ExportCommands, PrintFaceAnswersTheCutFaceNothingOrTheError) {
  // A family or style without a face is a plain null, which differs from a failure. The scripted
  // faces never produce the "oblique" message, so it comes from the command, which refuses the
  // style name itself.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"Kept", "bold", Json({{"type", "font/ttf"}, {"data", base64_encode("bold:文字")}}).dump()},
      {"Kept", "regular", Json({{"type", "font/ttf"}, {"data", base64_encode("regular:文字")}}).dump()},
      {"Kept", "bold-italic", "null"},
      {"Missing", "regular", "null"},
      {"Broken", "regular", "error: cannot cut the face Broken"},
      {"Kept", "oblique", "error: unknown face style oblique"},
  };
  for (const auto& [family, style, expected] : cases) {
    EXPECT_EQ(call("print_face", {{"family", family}, {"style", style}, {"text", "文字"}}), expected) << family << style;
  }
}

TEST_F(ExportCommands, HtmlIsWrittenWhereTheUserChooses) {
  const std::string target = (dir / "out.html").string();
  // An existing file at the chosen place is replaced in full.
  write_bytes(target, "old");
  dialogs.answer = target;
  EXPECT_EQ(call("export_html", {{"html", "<!DOCTYPE html>页"}, {"name", "notes.md"}, {"near", "/w/notes.md"}}),
            Json(target).dump());
  EXPECT_EQ(read_bytes(target), "<!DOCTYPE html>页");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], (std::pair<std::string, std::string>{"HTML", "notes.html"}));
  // The proposed folder is the parent of `near`; that file does not have to exist.
  EXPECT_EQ(dialogs.folders[0], "/w");
}

TEST_F(ExportCommands, CancellingWritesNothing) {
  for (const char* command : {"export_html", "export_pdf"}) {
    // `near` is left out here, so it is optional. No answer is set, so the dialog reports a
    // cancel.
    EXPECT_EQ(call(command, {{"html", "x"}, {"name", "a.md"}}), "null") << command;
  }
  EXPECT_TRUE(printer.printed.empty());
  // An empty folder shows that no scratch file was left either.
  EXPECT_TRUE(files::testing::names_in(dir.path()).empty());
}

TEST_F(ExportCommands, PdfIsPrintedAsideAndMovedIntoPlace) {
  const std::string target = (dir / "out.pdf").string();
  dialogs.answer = target;
  EXPECT_EQ(call("export_pdf", {{"html", "<p>x</p>"}, {"name", "a.md"}}), Json(target).dump());
  EXPECT_EQ(read_bytes(target), "%PDF-1.4 <p>x</p>");
  EXPECT_EQ(dialogs.shown.at(0), (std::pair<std::string, std::string>{"PDF", "a.pdf"}));
  // The printer wrote to another path, yet the target holds its output and the scratch path is
  // gone: the file was moved after printing.
  EXPECT_NE(printer.scratch, target);
  EXPECT_FALSE(fs::exists(printer.scratch)) << "the scratch file is left behind";
}

TEST_F(ExportCommands, AFailedPrintLeavesTheOldFileAsItWas) {
  const std::string target = (dir / "out.pdf").string();
  write_bytes(target, "old pdf");
  dialogs.answer = target;
  printer.failure = "the printer is on fire";
  EXPECT_EQ(call("export_pdf", {{"html", "<p>x</p>"}, {"name", "a.md"}}), "error: the printer is on fire");
  // Printing straight to the target could have destroyed the old file; the scratch path keeps it
  // untouched until a print succeeds.
  EXPECT_EQ(read_bytes(target), "old pdf");
  EXPECT_FALSE(fs::exists(printer.scratch));
}

TEST_F(ExportCommands, AWriteFailureIsTheSystemMessage) {
  // The parent folder does not exist, so the write fails with the same system message for both
  // commands.
  dialogs.answer = (dir / "no-folder" / "out.html").string();
  EXPECT_EQ(call("export_html", {{"html", "x"}, {"name", "a.md"}}), "error: No such file or directory (os error 2)");
  dialogs.answer = (dir / "no-folder" / "out.pdf").string();
  EXPECT_EQ(call("export_pdf", {{"html", "x"}, {"name", "a.md"}}), "error: No such file or directory (os error 2)");
}

TEST_F(ExportCommands, ArgumentsAreChecked) {
  // An answer is ready, so a command that skipped its checks would go on to export and be noticed
  // below.
  dialogs.answer = (dir / "out.html").string();
  // A missing argument, a number in place of a string, and null are each refused.
  const std::pair<const char*, Json> refused[] = {
      {"read_picture", Json::object()},
      {"export_html", {{"html", "x"}}},
      {"export_html", {{"html", 1}, {"name", "a"}}},
      {"export_pdf", {{"html", "x"}, {"name", nullptr}}},
  };
  for (const auto& [command, args] : refused) {
    const std::string answer = call(command, args);
    // Compares the start of the message alone; the rest may name the argument in its own words.
    EXPECT_EQ(answer.rfind("error: invalid argument", 0), 0u) << command << " " << args.dump() << ": " << answer;
  }
  // The arguments are checked before the user sees a dialog.
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(printer.printed.empty());
}

}  // namespace
}  // namespace velumen::exporting

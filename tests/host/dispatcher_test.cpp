/*
 * Exercises the dispatcher from message text to reply, using a small command table whose handlers
 * note that they ran or misbehave on purpose. Each test sends calls through dispatch_message or
 * dispatch and gathers the outcomes in Answers, then checks both their number and their content.
 * Together they pin down argument checking, optional and separately passed arguments, unchanged
 * text, one answer per call and key order.
 */
#include "bridge/dispatcher.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velumen::bridge {
namespace {

// A command table of the tests' own, shaped like the file commands.
Dispatcher make_dispatcher(std::vector<std::string>& ran) {
  // The first two handlers keep a reference to ran, so the vector must outlive the dispatcher; the
  // tests declare it first for that reason.
  Dispatcher dispatcher;
  dispatcher.add({"echo_path", {{"path", ParamKind::String}}, [&ran](const Args& args, Reply reply) {
                    ran.push_back("echo_path");
                    reply(Json(args.text("path")));
                  }});
  // Echoes both arguments, turning an absent path into null, so a test can compare the whole
  // answer as one string.
  dispatcher.add({"save_like",
                  {{"path", ParamKind::OptionalString}, {"content", ParamKind::String}},
                  [&ran](const Args& args, Reply reply) {
                    ran.push_back("save_like");
                    const auto& path = args.optional_text("path");
                    Json result = Json::object();
                    result["path"] = path ? Json(*path) : Json(nullptr);
                    result["content"] = args.text("content");
                    reply(result);
                  }});
  dispatcher.add({"fails", {}, [](const Args&, Reply reply) { reply(Error{"No such file (os error 2)"}); }});
  // Drops its reply without calling it, which the dispatcher has to turn into an error answer.
  dispatcher.add({"forgets", {}, [](const Args&, Reply) {}});
  dispatcher.add({"answers_twice", {}, [](const Args&, Reply reply) {
                    reply(Json("first"));
                    reply(Json("second"));
                  }});
  return dispatcher;
}

// Keeps outcomes in a list rather than a single slot, so that a second answer shows up as a wrong
// count. The callback from reply() points at this object, which must stay in place until the call
// is answered.
struct Answers {
  std::vector<Outcome> all;
  Reply reply() {
    return [this](Outcome outcome) { all.push_back(std::move(outcome)); };
  }
};

TEST(Dispatcher, RefusesBadCallsWithTextsNamingTheArgumentAndTheCommand) {
  struct Case {
    std::string message;
    std::vector<std::string> must_contain;
  };
  // In order: unknown names, where case matters; a required argument that is missing or has the
  // wrong JSON type, with the type named in the text; arguments that are not an object; and
  // messages with no usable command or no valid JSON, including a lone surrogate and empty text.
  const std::vector<Case> cases{
      {R"({"command":"no_such","args":{}})", {"no_such", "not found"}},
      {R"({"command":"ECHO_PATH","args":{"path":"a"}})", {"ECHO_PATH", "not found"}},
      {R"({"command":"echo_path","args":{}})", {"`path`", "`echo_path`", "missing"}},
      {R"({"command":"echo_path","args":{"path":7}})", {"`path`", "`echo_path`", "number"}},
      {R"({"command":"echo_path","args":{"path":null}})", {"`path`", "`echo_path`", "null"}},
      {R"({"command":"echo_path","args":{"path":["a"]}})", {"`path`", "array"}},
      {R"({"command":"save_like","args":{"path":"a"}})", {"`content`", "`save_like`", "missing"}},
      {R"({"command":"save_like","args":{"path":false,"content":""}})", {"`path`", "boolean"}},
      {R"({"command":"echo_path","args":"path"})", {"`echo_path`", "object"}},
      {R"({"args":{}})", {"malformed"}},
      {R"({"command":3})", {"malformed"}},
      {R"(not json at all)", {"malformed"}},
      {R"("\ud800")", {"malformed"}},
      {"", {"malformed"}},
  };
  for (const auto& c : cases) {
    // Fresh for every case, so an empty list proves that this very message was refused before its
    // handler started.
    std::vector<std::string> ran;
    Dispatcher dispatcher = make_dispatcher(ran);
    Answers answers;
    dispatcher.dispatch_message(c.message, answers.reply());
    ASSERT_EQ(answers.all.size(), 1u) << c.message;
    ASSERT_FALSE(answers.all[0].ok()) << c.message;
    for (const auto& part : c.must_contain) {
      EXPECT_NE(answers.all[0].error().find(part), std::string::npos)
          << c.message << " -> " << answers.all[0].error();
    }
    EXPECT_TRUE(ran.empty()) << "the command must not run for " << c.message;
  }
}

TEST(Dispatcher, AnOptionalArgumentMayBeNullOrAbsent) {
  std::vector<std::string> ran;
  Dispatcher dispatcher = make_dispatcher(ran);
  // Leaving path out and passing null must be indistinguishable to the handler: both give null in
  // the answer.
  for (const char* message : {R"({"command":"save_like","args":{"content":"abc"}})",
                              R"({"command":"save_like","args":{"path":null,"content":"abc"}})"}) {
    Answers answers;
    dispatcher.dispatch_message(message, answers.reply());
    ASSERT_EQ(answers.all.size(), 1u);
    ASSERT_TRUE(answers.all[0].ok()) << answers.all[0].error();
    EXPECT_EQ(answers.all[0].value().dump(), R"({"path":null,"content":"abc"})");
  }
}

TEST(Dispatcher, PassesArgumentsThroughUnchangedIncludingLargeAndUnusualText) {
  std::vector<std::string> ran;
  Dispatcher dispatcher = make_dispatcher(ran);
  const std::string big(10 * 1024 * 1024, 'a');
  for (const std::string& path : {std::string("C:\\pics\\a b.png"), std::string("/tmp/中文 名.md"),
                                  std::string("a\nb\x01"), big}) {
    // Building the call with Json escapes the backslash, newline and control character, so the
    // comparison below covers the full round trip through parsing. The 10 MiB path shows that long
    // text is not cut.
    Json call = {{"command", "echo_path"}, {"args", {{"path", path}}}};
    Answers answers;
    dispatcher.dispatch_message(call.dump(), answers.reply());
    ASSERT_EQ(answers.all.size(), 1u);
    ASSERT_TRUE(answers.all[0].ok());
    EXPECT_EQ(answers.all[0].value().get<std::string>(), path);
  }
}

TEST(Dispatcher, ATextBesideTheCallTakesThePlaceOfThatArgument) {
  struct Case {
    std::string message;
    std::string expected;  // the answer as JSON, or "error: " and a part of the text
  };
  // The separate text fills in a missing content and also wins over one in the call, so "inside"
  // never appears in the answer. Absent or null args count as empty here, while an array is still
  // refused and trailing characters still make the message malformed.
  const std::vector<Case> cases{
      {R"({"command":"save_like","args":{"path":"/a.md"}})", R"({"path":"/a.md","content":"中文 \"text\""})"},
      {R"({"command":"save_like","args":{"path":null,"content":"inside"}})", R"({"path":null,"content":"中文 \"text\""})"},
      {R"({"command":"save_like"})", R"({"path":null,"content":"中文 \"text\""})"},
      {R"({"command":"save_like","args":null})", R"({"path":null,"content":"中文 \"text\""})"},
      {R"({"command":"save_like","args":["content"]})", "error: object"},
      {R"({"command":"save_like","args":{}} trailing)", "error: malformed"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ran;
    Dispatcher dispatcher = make_dispatcher(ran);
    Answers answers;
    dispatcher.dispatch_message(c.message, answers.reply(), Dispatcher::TextArgument{"content", "中文 \"text\""});
    ASSERT_EQ(answers.all.size(), 1u) << c.message;
    const Outcome& answer = answers.all[0];
    if (c.expected.rfind("error: ", 0) == 0) {
      // The prefix "error: " is seven characters long, so "error: object" leaves "object" to look
      // for in the text.
      ASSERT_FALSE(answer.ok()) << c.message;
      EXPECT_NE(answer.error().find(c.expected.substr(7)), std::string::npos) << answer.error();
    } else {
      ASSERT_TRUE(answer.ok()) << c.message << " -> " << answer.error();
      EXPECT_EQ(answer.value().dump(), c.expected) << c.message;
    }
  }
}

TEST(Dispatcher, EveryCallIsAnsweredExactlyOnce) {
  std::vector<std::string> ran;
  Dispatcher dispatcher = make_dispatcher(ran);
  {
    Answers answers;
    dispatcher.dispatch("fails", Json::object(), answers.reply());
    ASSERT_EQ(answers.all.size(), 1u);
    EXPECT_EQ(answers.all[0].error(), "No such file (os error 2)");
  }
  {
    Answers answers;
    // Passes null instead of an object as the arguments, which a command without parameters
    // accepts. Only the first reply may reach the caller.
    dispatcher.dispatch("answers_twice", Json(), answers.reply());
    ASSERT_EQ(answers.all.size(), 1u);
    EXPECT_EQ(answers.all[0].value(), Json("first"));
  }
  {
    Answers answers;
    dispatcher.dispatch("forgets", Json::object(), answers.reply());
    // Checked straight after dispatch returns, so the error must have been delivered by then and
    // the caller is not left waiting.
    ASSERT_EQ(answers.all.size(), 1u) << "a dropped reply still answers";
    EXPECT_FALSE(answers.all[0].ok());
  }
}

TEST(Dispatcher, RecordsKeepTheirKeysInTheOrderWritten) {
  std::vector<std::string> ran;
  Dispatcher dispatcher = make_dispatcher(ran);
  Answers answers;
  // The call gives content first and sorting would too, so path in front can only come from the
  // order in which the handler wrote the keys.
  dispatcher.dispatch("save_like", Json{{"content", "x"}, {"path", "p"}}, answers.reply());
  ASSERT_EQ(answers.all.size(), 1u);
  EXPECT_EQ(answers.all[0].value().dump(), R"({"path":"p","content":"x"})");
}

}  // namespace
}  // namespace velumen::bridge

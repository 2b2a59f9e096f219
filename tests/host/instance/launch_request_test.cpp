/*
 * Checks the one-line text format in which a launch request is sent and answered. Encoding ends
 * each message with a line break, and decoding takes the line without it, so the round-trip tests
 * cut off the last character in between. The other tests feed hand-written lines to the decoder to
 * fix what it refuses and what it tolerates.
 */
#include "instance/launch_request.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velumen::instance {
namespace {

TEST(LaunchRequest, SurvivesTheLineWhateverTheNamesHold) {
  const LaunchRequest sent{{"/笔记/一.md", "/a \"quoted\" \\ name.md", "/line\nbreak.md", "/tab\t.md"},
                           "launcher-1234_TIME5678"};
  const std::string line = encode_request(sent);
  // A line break in a name must not end the request early.
  ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  ASSERT_TRUE(line.ends_with('\n'));
  Result<LaunchRequest> received = decode_request(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(received) << received.error();
  EXPECT_EQ(received->files, sent.files);
  EXPECT_EQ(received->startup_id, sent.startup_id);
}

TEST(LaunchRequest, ANameThatIsNotUtf8ArrivesRepairedInsteadOfStoppingTheRequest) {
  // The byte FF never occurs in UTF-8. It arrives as U+FFFD, the bytes EF BF BD, and the name
  // after it is untouched.
  const LaunchRequest sent{{"/a\xff.md", "/b.md"}, ""};
  const std::string line = encode_request(sent);
  Result<LaunchRequest> received = decode_request(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(received) << received.error();
  EXPECT_EQ(received->files, (std::vector<std::string>{"/a\xef\xbf\xbd.md", "/b.md"}));
}

TEST(LaunchRequest, RefusesMalformedRequests) {
  struct Case {
    std::string line;
    std::string must_contain;
  };
  const std::vector<Case> cases{
      {"", "not JSON"},
      {R"({"files":["/a.md"])", "not JSON"},
      {R"(["/a.md"])", "not an object"},
      {R"({"startup_id":""})", "no list of files"},
      {R"({"files":"/a.md"})", "no list of files"},
      {R"({"files":["/a.md",7]})", "not text"},
      {R"({"files":["a.md"]})", "not absolute"},
      {R"({"files":[""]})", "not absolute"},
      {R"({"files":["/a\u0000.md"]})", "NUL"},
      {R"({"files":[],"startup_id":5})", "start-up id"},
      {R"({"files":[],"startup_id":"a\u0007b"})", "start-up id"},
      {R"({"files":[],"startup_id":")" + std::string(kMaxStartupIdBytes + 1, 'x') + R"("})", "start-up id"},
      {R"({"files":[")" + std::string(kMaxRequestBytes, 'x') + R"("]})", "too long"},
  };
  for (const Case& c : cases) {
    // Only the start of the line is traced, because the last cases are very long.
    SCOPED_TRACE(c.line.substr(0, 80));
    Result<LaunchRequest> decoded = decode_request(c.line);
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().find(c.must_contain), std::string::npos) << decoded.error();
  }
}

TEST(LaunchRequest, TakesAnAbsentOrNullStartupIdAndIgnoresUnknownKeys) {
  // A missing id and a null one both decode to the empty string, whereas the number 5 is refused
  // above.
  for (const std::string line : {R"({"files":["/a.md"]})", R"({"files":["/a.md"],"startup_id":null,"later":1})"}) {
    Result<LaunchRequest> decoded = decode_request(line);
    ASSERT_TRUE(decoded) << line;
    EXPECT_EQ(decoded->files, std::vector<std::string>{"/a.md"});
    EXPECT_EQ(decoded->startup_id, "");
  }
}

TEST(LaunchAnswer, CarriesAcceptanceOrTheReasonOnOneLine) {
  const std::string accepted = encode_answer(true);
  EXPECT_EQ(accepted, "ok\n");
  EXPECT_TRUE(decode_answer("ok"));

  // The line break in the reason becomes a space, so the answer stays on one line and the reader
  // gets "bad thing".
  const std::string refused = encode_answer(Error{"bad\nthing"});
  EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1);
  Result<bool> decoded = decode_answer(std::string_view(refused).substr(0, refused.size() - 1));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "bad thing");

  // The match is exact: "OK" in capitals is neither acceptance nor a refusal with a reason, so the
  // decoder reports an error of its own.
  Result<bool> unknown = decode_answer("OK");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("not understood"), std::string::npos);
}

}  // namespace
}  // namespace velumen::instance

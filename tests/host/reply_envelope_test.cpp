/*
 * Checks how reply_envelope wraps a result: a value goes under ok, an error's text under err, each
 * as the sole key. Valid UTF-8 must come through unchanged, while invalid bytes become U+FFFD, in
 * nested values and in error text too.
 */
#include "bridge/reply_envelope.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velumen::bridge {
namespace {

using namespace std::string_literals;

TEST(ReplyEnvelope, CarriesTheValueOrTheErrorTextAlone) {
  const Json ok = reply_envelope(Json("text"));
  EXPECT_EQ(ok, Json::parse(R"j({"ok":"text"})j"));
  const Json none = reply_envelope(Json(nullptr));
  // A null result still needs its key. Stopping here also keeps the const lookup below from
  // reading a key that isn't there.
  ASSERT_TRUE(none.contains("ok"));
  EXPECT_TRUE(none["ok"].is_null());
  const Json err = reply_envelope(Error{"No such file or directory (os error 2)"});
  EXPECT_EQ(err, Json::parse(R"j({"err":"No such file or directory (os error 2)"})j"));
}

TEST(ReplyEnvelope, LeavesWellFormedTextByteForByte) {
  // Everything a decoder can give, including what JSON and HTML would have to escape.
  const std::string text = "a\0b\r\n\"\\</script>\xEF\xBF\xBD\xF0\x9F\x98\x80\xE4\xB8\xAD\xEF\xBB\xBF\x7F\x01"s;
  Json record = Json::object();
  record["path"] = "/tmp/x.md";
  record["content"] = text;
  record["encoding"] = "UTF-8";
  const Json envelope = reply_envelope(record);
  EXPECT_EQ(envelope["ok"]["content"].get<std::string>(), text);
  // The record's keys keep their order.
  std::string keys;
  for (const auto& [key, value] : envelope["ok"].items()) keys += key + " ";
  EXPECT_EQ(keys, "path content encoding ");
}

TEST(ReplyEnvelope, ReplacesInvalidUtf8WhereverItIs) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // The number of marks matters: E4 B8 is the start of a real character and gives one, while A0
  // can't follow ED, so each of the three surrogate bytes gives its own.
  const Case cases[] = {
      {"a stray byte", "a\xFF" "b", "a" + fffd + "b"},
      {"a cut character at the end", "\xE4\xB8", fffd},
      {"a Latin-1 file name", "caf\xE9.md", "caf" + fffd + ".md"},
      {"an encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
  };
  for (const Case& c : cases) {
    Json record = Json::object();
    record["path"] = c.in;
    // Puts the text one level deeper, beside a number that must stay as it is.
    record["list"] = Json::array({c.in, 7});
    const Json ok = reply_envelope(record);
    EXPECT_EQ(ok["ok"]["path"].get<std::string>(), c.out) << c.name;
    EXPECT_EQ(ok["ok"]["list"][0].get<std::string>(), c.out) << c.name;
    EXPECT_EQ(ok["ok"]["list"][1], 7) << c.name;
    EXPECT_EQ(reply_envelope(Json(c.in))["ok"].get<std::string>(), c.out) << c.name;
    EXPECT_EQ(reply_envelope(Error{"cannot open " + c.in})["err"].get<std::string>(), "cannot open " + c.out)
        << c.name;
  }
}

}  // namespace
}  // namespace velumen::bridge

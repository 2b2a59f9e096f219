/*
 * Translates launch requests and their answers to and from single lines of text. Encoding
 * guarantees that the closing newline is the only one in the line; decoding expects it already
 * removed and checks each field before copying it, so a caller never gets a half-filled request.
 */
#include "instance/launch_request.hpp"

#include <nlohmann/json.hpp>

namespace velumen::instance {

namespace {

using Json = nlohmann::json;

// Bytes above 0x7f fail either way: as negative numbers below 0x20 where char is signed, as values
// above 0x7e where it is not.
bool printable_ascii(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace

std::string encode_request(const LaunchRequest& request) {
  Json message = Json::object();
  message["files"] = request.files;
  message["startup_id"] = request.startup_id;
  // An indent of -1 keeps the JSON on one line, and a newline inside a file name is written as an
  // escape. The replace handler prevents the exception that dump throws on invalid UTF-8.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<LaunchRequest> decode_request(std::string_view line) {
  if (line.size() > kMaxRequestBytes) return Error{"the request is too long"};
  const Json message = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return Error{"the request is not JSON"};
  if (!message.is_object()) return Error{"the request is not an object"};
  const auto files = message.find("files");
  if (files == message.end() || !files->is_array()) return Error{"the request has no list of files"};

  LaunchRequest request;
  for (const Json& file : *files) {
    if (!file.is_string()) return Error{"a file name is not text"};
    const auto& name = file.get_ref<const std::string&>();
    if (!name.starts_with('/')) return Error{"a file name is not absolute"};
    if (name.find('\0') != std::string::npos) return Error{"a file name holds a NUL"};
    request.files.push_back(name);
  }
  const auto startup = message.find("startup_id");
  // A missing or null id is accepted and leaves the field empty.
  if (startup != message.end() && !startup->is_null()) {
    if (!startup->is_string()) return Error{"the start-up id is not text"};
    const auto& id = startup->get_ref<const std::string&>();
    // It goes into a window property: short, and nothing but printable ASCII.
    if (id.size() > kMaxStartupIdBytes || !printable_ascii(id)) return Error{"the start-up id is malformed"};
    request.startup_id = id;
  }
  return request;
}

std::string encode_answer(const Result<bool>& outcome) {
  if (outcome) return std::string(kAccepted) + "\n";
  std::string why = outcome.error();
  // A line break inside the reason would end the answer early for a reader that takes one line.
  for (char& c : why) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return std::string(kRefusedPrefix) + why + "\n";
}

Result<bool> decode_answer(std::string_view line) {
  // The match is exact, so "ok" with its newline still attached would not be recognised.
  if (line == kAccepted) return true;
  if (line.starts_with(kRefusedPrefix)) return Error{std::string(line.substr(kRefusedPrefix.size()))};
  return Error{"the running program gave an answer that is not understood"};
}

}  // namespace velumen::instance

#pragma once
// What a later start hands to the program already running on the same profile: one line of JSON,
// {"files": [absolute paths], "startup_id": text}, answered with one line, "ok" or "error: why".
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace velumen::instance {

struct LaunchRequest {
  std::vector<std::string> files;  // absolute
  std::string startup_id;          // the launcher's start-up notification, or empty
};

// Anything longer is refused unread: a request names files, it does not carry them.
inline constexpr std::size_t kMaxRequestBytes = 1 << 20;
inline constexpr std::size_t kMaxStartupIdBytes = 512;
inline constexpr std::size_t kMaxAnswerBytes = 4096;

// The request's line, ending in "\n". A file name that is not UTF-8 gets U+FFFD in place of its
// bad bytes: the open then fails with the file service's error, as for any file that is not there.
std::string encode_request(const LaunchRequest& request);

// Checks everything that arrives: shape, types, absolute names without NUL, sizes.
// `line` is the request without its "\n".
Result<LaunchRequest> decode_request(std::string_view line);

inline constexpr std::string_view kAccepted = "ok";
inline constexpr std::string_view kRefusedPrefix = "error: ";

// The answer's line, ending in "\n".
std::string encode_answer(const Result<bool>& outcome);

// True when the running program took the request; its reason when it refused.
Result<bool> decode_answer(std::string_view line);

}  // namespace velumen::instance

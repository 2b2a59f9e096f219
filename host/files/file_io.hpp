#pragma once
// Whole-file reading, safe saving and file stamps, with the error texts the front end shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace velumen::files {

inline constexpr std::string_view kOutOfMemory = "out of memory";
inline constexpr std::string_view kShortWrite = "failed to write whole buffer";

// The system's message for `code` without trailing white space, then " (os error CODE)".
std::string os_error_text(int code);

// The whole file as bytes. Sized from the file's length, but reads on until the end in case the
// file is longer (or reports no length at all).
Result<std::string> read_whole_file(const std::string& path);

// Replaces the file at `path` with exactly `content`: written to a temporary file beside the real
// target (symbolic links are followed), flushed to disk and renamed over it, keeping the target's
// permission bits. Where no temporary file can be made beside it, writes in place, first
// reserving the room so that a full disk fails before anything is overwritten.
// Returns the error text on failure; the file that was there is then unchanged.
std::optional<Error> save_text_file(const std::string& path, std::string_view content);

struct FileStat {
  bool exists = false;
  std::uint64_t mtime_ms = 0;  // whole milliseconds since 1970, truncated; 0 before 1970
  std::uint64_t len = 0;
};

// Follows links; any failure gives a record with exists false and zeros.
FileStat stat_file(const std::string& path) noexcept;

}  // namespace velumen::files

#pragma once
// Whole-file reading, safe saving and file stamps, with the error texts the front end shows.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace velumen::files {

inline constexpr std::string_view kOutOfMemory = "out of memory";
inline constexpr std::string_view kShortWrite = "failed to write whole buffer";

// The longest file opened as text. The page has to hold and show it all; longer files are
// refused before any buffer is made for them.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;
inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

// How long a file operation may take before its caller is answered without it: a hung network
// mount must not leave the page waiting for good.
inline constexpr std::chrono::seconds kFileWorkBound{20};
inline constexpr std::string_view kNoResponse = "文件系统没有响应（20 秒内未完成）";
static_assert(kFileWorkBound == std::chrono::seconds{20}, "the text names the bound");

// The system's message for `code` without trailing white space, then " (os error CODE)".
std::string os_error_text(int code);

// A size as people read it: "700 KiB", "80.5 MiB", "2.0 GiB".
std::string size_text(std::uint64_t bytes);
// "文件太大（2.0 GiB），最多可打开 64 MiB"
std::string too_large_text(std::uint64_t bytes);
// "不是普通文件（命名管道）" and its kin, for anything that is not a regular file.
std::string not_regular_text(mode_t mode);

// The whole file as bytes. Sized from the file's length, but reads on until the end in case the
// file is longer (or reports no length at all). Only a regular file is read: a pipe, a device, a
// socket or a folder is refused by kind at once, and opening never waits on one. A file longer
// than `max_bytes`, or one that grows past it while read, is refused with too_large_text.
Result<std::string> read_whole_file(const std::string& path, std::size_t max_bytes);

// Replaces the file at `path` with exactly `content`: written to a temporary file beside the real
// target (symbolic links are followed), flushed to disk and renamed over it, keeping the target's
// permission bits. Where no temporary file can be made beside it, writes in place, first
// reserving the room so that a full disk fails before anything is overwritten. A target that is
// not a regular file is refused with not_regular_text, and no open ever waits on a pipe.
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

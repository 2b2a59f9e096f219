#pragma once
// One name for one file, so that the front end can tell that two paths open the same file.
#include <string>

#include "common/result.hpp"

namespace velumen::files {

// The canonical form of `path` (absolute, no `.` or `..`, every symbolic link resolved) when the
// file exists; otherwise the absolute form against the working folder with `.` and `..` removed,
// the part of it that exists resolved. A trailing slash is dropped. Errors: the system's text
// ("Invalid argument (os error 22)" for a path holding a NUL).
Result<std::string> resolve_path(const std::string& path);

}  // namespace velumen::files

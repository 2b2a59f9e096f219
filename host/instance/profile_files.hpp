#pragma once
// Where the running program of a profile can be found: a lock file that the holder keeps locked,
// and the socket it listens on.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velumen::instance {

inline constexpr std::string_view kLockFileName = "instance.lock";
inline constexpr std::string_view kSocketFileName = "instance.socket";

// The longest socket path the system takes (a Unix socket address holds 108 bytes with the NUL).
inline constexpr std::size_t kMaxSocketPathBytes = 107;

std::string lock_path(std::string_view data_folder);

// The socket lives in the data folder when its path is short enough; otherwise in the user's
// runtime folder under a name made from the data folder, so that every profile has its own.
// None when neither fits.
std::optional<std::string> socket_path(std::string_view data_folder, std::string_view runtime_folder);

}  // namespace velumen::instance

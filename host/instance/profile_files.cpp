/*
 * Derives the lock and socket paths from folder names by text work alone, touching no file. Starts
 * that are given the same folder texts arrive at the same paths.
 */
#include "instance/profile_files.hpp"

#include <cstdint>
#include <cstdio>

#include "app_config.hpp"

namespace velumen::instance {

namespace {

// FNV-1a: the same folder gives the same name in every build.
std::uint64_t fingerprint(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Going through unsigned char keeps bytes above 0x7f from being sign-extended into the upper
  // bits of the hash.
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::string lock_path(std::string_view data_folder) {
  return std::string(data_folder) + "/" + std::string(kLockFileName);
}

std::optional<std::string> socket_path(std::string_view data_folder, std::string_view runtime_folder) {
  std::string beside = std::string(data_folder) + "/" + std::string(kSocketFileName);
  if (beside.size() <= kMaxSocketPathBytes) return beside;
  // Sixteen hex digits for 64 bits, zero-padded, and the closing NUL.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fingerprint(data_folder)));
  std::string named = std::string(runtime_folder) + "/" + std::string(config::kIdentity.application_id) + "-" +
                      hex + ".socket";
  if (runtime_folder.empty() || named.size() > kMaxSocketPathBytes) return std::nullopt;
  return named;
}

}  // namespace velumen::instance

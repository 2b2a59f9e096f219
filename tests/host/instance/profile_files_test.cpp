/*
 * Checks where a profile's socket and lock file go. socket_path prefers the data folder, falls
 * back to the runtime folder when that path would exceed kMaxSocketPathBytes, and gives no path
 * when neither fits. The tests build folders of exact length to reach that limit and one byte past
 * it.
 */
#include "instance/profile_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velumen::instance {
namespace {

// A data folder whose socket path is exactly `length` bytes long.
std::string folder_for_socket_length(std::size_t length) {
  // The slash and the 15-byte file name take the rest: for length 100 the folder is 84 bytes, a
  // slash and 83 letters.
  const std::size_t folder = length - 1 - kSocketFileName.size();
  return "/" + std::string(folder - 1, 'd');
}

TEST(ProfileFiles, TheSocketLivesInTheDataFolderWhileItsPathFits) {
  EXPECT_EQ(socket_path("/home/u/.local/share/app", "/run/user/1000"), "/home/u/.local/share/app/instance.socket");
  const std::string longest = folder_for_socket_length(kMaxSocketPathBytes);
  EXPECT_EQ(socket_path(longest, "/run/user/1000"), longest + "/instance.socket");
}

TEST(ProfileFiles, ALongDataFolderGetsASocketOfItsOwnInTheRuntimeFolder) {
  const std::string one = folder_for_socket_length(kMaxSocketPathBytes + 1);
  // Differs only by one byte at the end, so a socket name taken from the folder's start would
  // clash.
  const std::string two = one + "x";
  const auto first = socket_path(one, "/run/user/1000");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->starts_with("/run/user/1000/")) << *first;
  EXPECT_LE(first->size(), kMaxSocketPathBytes);
  EXPECT_EQ(socket_path(one, "/run/user/1000"), first);  // the same folder finds the same socket
  EXPECT_NE(socket_path(two, "/run/user/1000"), first);  // another profile has its own
}

TEST(ProfileFiles, NoSocketWhenNeitherFolderGivesAPathThatFits) {
  const std::string data = folder_for_socket_length(kMaxSocketPathBytes + 1);
  EXPECT_EQ(socket_path(data, ""), std::nullopt);
  EXPECT_EQ(socket_path(data, "/" + std::string(kMaxSocketPathBytes, 'r')), std::nullopt);
}

TEST(ProfileFiles, TheLockIsInTheDataFolder) {
  EXPECT_EQ(lock_path("/data/app"), "/data/app/instance.lock");
}

}  // namespace
}  // namespace velumen::instance

#include "local_files/local_file_server.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/content_type.hpp"

namespace velumen::local_files {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Closes the descriptor on every path out.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<std::string> decode_address_path(std::string_view address_path) {
  if (!address_path.empty() && address_path.front() == '/') address_path.remove_prefix(1);
  std::string out;
  out.reserve(address_path.size());
  for (std::size_t i = 0; i < address_path.size(); ++i) {
    char c = address_path[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i + 2 >= address_path.size()) return std::nullopt;
    int high = hex_value(address_path[i + 1]);
    int low = hex_value(address_path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (out.empty() || out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

bool is_picture_path(std::string_view path) {
  static constexpr std::array<std::string_view, 8> kPictures{"png", "jpg",  "jpeg", "gif",
                                                             "webp", "bmp", "svg",  "avif"};
  const std::string ext = extension_of(path);
  for (auto known : kPictures) {
    if (ext == known) return true;
  }
  return false;
}

std::optional<assets::ServedFile> serve_address(std::string_view address_path) {
  auto path = decode_address_path(address_path);
  if (!path || !is_picture_path(*path)) return std::nullopt;
  FileDescriptor file{::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return std::nullopt;
  struct stat info {};
  // Only regular files: a fifo or device named like a picture must not block or stream.
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  assets::ServedFile served;
  served.content_type = std::string(content_type_for(*path));
  served.bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 64 * 1024> chunk{};
  for (;;) {
    ssize_t got = ::read(file.fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    served.bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return served;
}

}  // namespace velumen::local_files

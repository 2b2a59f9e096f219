/*
 * Serves pictures from disk by address. An address is decoded to a path, the path must have a
 * picture's extension, and the opened file must be a regular one whose first bytes show a known
 * picture; only then is the rest read. The content type follows from those bytes, not from the
 * name. Failures carry a reason up to the address level, where they all become an empty result.
 */
#include "local_files/local_file_server.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "common/content_type.hpp"
#include "files/file_io.hpp"
#include "local_files/picture_kind.hpp"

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

// Reads until `out` holds `limit` bytes or the file ends; false on a read error.
bool read_up_to(int fd, std::string& out, std::size_t limit) {
  std::array<char, 64 * 1024> chunk{};
  // The limit counts what out already holds, so a second call with a higher limit carries on where
  // the first stopped.
  while (out.size() < limit) {
    const std::size_t want = std::min(chunk.size(), limit - out.size());
    ssize_t got = ::read(fd, chunk.data(), want);
    // A signal interrupted the read before any data came, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    out.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

std::optional<std::string> decode_address_path(std::string_view address_path) {
  // Only one slash belongs to the address: "/%2Fhome%2Fa.png" decodes to "/home/a.png".
  if (!address_path.empty() && address_path.front() == '/') address_path.remove_prefix(1);
  std::string out;
  out.reserve(address_path.size());
  for (std::size_t i = 0; i < address_path.size(); ++i) {
    char c = address_path[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    // Both digits must be there: "%4" at the end is refused, "%41" just fits.
    if (i + 2 >= address_path.size()) return std::nullopt;
    int high = hex_value(address_path[i + 1]);
    int low = hex_value(address_path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "%2F" this is 2 * 16 + 15 = 47, the slash. The result is not decoded again, so "%2541"
    // gives "%41".
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // A NUL would cut the path short when it is passed to open as a C string.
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

Result<assets::ServedFile> read_picture(const std::string& path) {
  const auto not_a_picture = [&] { return Error{"not a picture: " + path}; };
  if (!is_picture_path(path)) return not_a_picture();
  // Opening a fifo for reading would otherwise wait for a writer, before the type check below
  // could turn it away.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return Error{files::os_error_text(errno)};
  // The check goes through the descriptor, not the path, so it concerns the very file that is read
  // even if the path is replaced meanwhile.
  struct stat info {};
  // Only regular files: a fifo or device named like a picture must not block or stream.
  if (::fstat(file.fd, &info) != 0) return Error{files::os_error_text(errno)};
  if (!S_ISREG(info.st_mode)) return not_a_picture();
  assets::ServedFile served;
  // The start tells what the file is: anything but a picture is refused before the rest is read.
  if (!read_up_to(file.fd, served.bytes, kPictureHeadBytes)) return Error{files::os_error_text(errno)};
  // A PNG named "a.jpg" passes and is typed as image/png.
  const auto kind = picture_kind(served.bytes);
  if (!kind) return not_a_picture();
  served.content_type = std::string(content_type_of(*kind));
  // The size only saves reallocations. The read below goes on to the real end of the file, even if
  // it has grown since; npos as the limit means no limit.
  served.bytes.reserve(std::max(served.bytes.size(), static_cast<std::size_t>(info.st_size)));
  if (!read_up_to(file.fd, served.bytes, std::string::npos)) return Error{files::os_error_text(errno)};
  return served;
}

std::optional<assets::ServedFile> serve_address(std::string_view address_path) {
  auto path = decode_address_path(address_path);
  if (!path) return std::nullopt;
  auto picture = read_picture(*path);
  // The reason is dropped here; the caller learns only that there is nothing to serve.
  if (!picture) return std::nullopt;
  return std::move(picture).value();
}

}  // namespace velumen::local_files

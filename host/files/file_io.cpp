#include "files/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "files/large_buffers.hpp"

namespace velumen::files {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the result: a delayed write error can surface here.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Error os_error(int code) { return Error{os_error_text(code)}; }

// A path with a NUL byte would silently name a different, shorter path.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

int open_retrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Why `path` could not be opened. A pipe without a writer or reader, a socket or a folder fails
// to open with a code that says little; what it is says more.
Error open_failure(const std::string& path, int code) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return Error{not_regular_text(info.st_mode)};
  return os_error(code);
}

struct Opened {
  Fd fd;
  struct stat info;
};

// Opens a regular file and nothing else. O_NONBLOCK keeps the open itself from waiting on a pipe
// (or a device) that stands at the path, even one put there after it was looked at; what opens
// is then refused by kind before a byte moves, and a regular file blocks again as usual.
Result<Opened> open_regular(const std::string& path, int flags, mode_t mode = 0) {
  Fd fd(open_retrying(path, flags | O_NONBLOCK, mode));
  if (!fd.valid()) {
    const int code = errno;
    return open_failure(path, code);
  }
  Opened opened{std::move(fd), {}};
  if (::fstat(opened.fd.get(), &opened.info) != 0) return os_error(errno);
  if (!S_ISREG(opened.info.st_mode)) return Error{not_regular_text(opened.info.st_mode)};
  const int status = ::fcntl(opened.fd.get(), F_GETFL);
  if (status >= 0) ::fcntl(opened.fd.get(), F_SETFL, status & ~O_NONBLOCK);
  return opened;
}

std::optional<Error> write_all(int fd, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, p, std::min<std::size_t>(left, std::size_t{1} << 30));
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (written == 0) return Error{std::string(kShortWrite)};
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return std::nullopt;
}

std::string parent_prefix(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that `path` finally names once symbolic links are followed; it may not exist yet
// (a dangling link names the file it would create). A loop is left for the open to report.
std::string resolve_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(std::max<std::size_t>(info.st_size, 255) + 1, '\0');
    ssize_t length;
    while ((length = ::readlink(path.c_str(), target.data(), target.size())) ==
           static_cast<ssize_t>(target.size())) {
      target.resize(target.size() * 2);
    }
    if (length < 0) return path;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : parent_prefix(path) + target;
  }
  return path;
}

// Errors on creating the temporary file that mean "not possible here" rather than "the disk is
// in trouble": for these the save goes on in place, which reports its own error if it fails too.
bool allows_in_place_fallback(int code) {
  switch (code) {
    case EACCES: case EPERM: case EROFS: case ENAMETOOLONG: case EEXIST: case EINVAL:
    case EOPNOTSUPP: case ENOENT: case ENOTDIR: case ELOOP:
      return true;
    default:
      return false;
  }
}

// Creates a new, empty file beside `target`; on failure returns an invalid Fd and sets `error`.
Fd create_temp_beside(const std::string& target, mode_t mode, std::string& temp_path, int& error) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix = parent_prefix(target);
  // Keep the name well under the usual 255-byte limit however long the target's name is.
  const std::string name = target.substr(prefix.size()).substr(0, 200);
  const auto seed = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%x.%llx.tmp", static_cast<unsigned>(::getpid()),
                  (seed + counter.fetch_add(1)) & 0xFFFFFFFFFFull);
    temp_path = prefix + "." + name + suffix;
    // Always a new regular file (O_EXCL); O_NONBLOCK only so that no open here can ever wait.
    const int fd = open_retrying(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK, mode);
    if (fd >= 0) return Fd(fd);
    if (errno != EEXIST) break;
  }
  error = errno;
  return Fd();
}

void sync_folder_of(const std::string& path) {
  const std::string prefix = parent_prefix(path);
  const int fd = open_retrying(prefix.empty() ? "." : prefix, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the new text is already in place and flushed
  ::close(fd);
}

// The old way, for regular files that cannot be replaced by renaming: write over the file itself.
std::optional<Error> write_in_place(const std::string& target, std::string_view content) {
  Result<Opened> opened = open_regular(target, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
  if (!opened) return Error{opened.error()};
  Fd& fd = opened->fd;
  if (!content.empty()) {
    // Claim the blocks before overwriting anything, so that a full disk leaves the old text.
    int result;
    do {
      result = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size()));
    } while (result != 0 && errno == EINTR);
    if (result != 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) return os_error(errno);
  }
  if (auto error = write_all(fd.get(), content)) return error;
  int result;
  do {
    result = ::ftruncate(fd.get(), static_cast<off_t>(content.size()));
  } while (result != 0 && errno == EINTR);
  if (result != 0) return os_error(errno);
  if (::fsync(fd.get()) != 0) return os_error(errno);
  if (fd.close() != 0 && errno != EINTR) return os_error(errno);
  return std::nullopt;
}

}  // namespace

std::string os_error_text(int code) {
  std::string message = std::system_category().message(code);
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(code) + ")";
}

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024, kMiB = kKiB << 10, kGiB = kMiB << 10;
  // Whole and tenths by integer arithmetic: a printf would take the decimal mark from the locale.
  auto with_tenths = [](std::uint64_t value, std::uint64_t unit, const char* name) {
    std::uint64_t whole = value / unit;
    std::uint64_t tenths = ((value % unit) * 10 + unit / 2) / unit;
    if (tenths == 10) {
      ++whole;
      tenths = 0;
    }
    return std::to_string(whole) + "." + std::to_string(tenths) + " " + name;
  };
  // A value that rounds up to 1024 of one unit is shown in the next.
  if (bytes >= kGiB - kMiB / 20) return with_tenths(bytes, kGiB, "GiB");
  if (bytes >= kMiB - kKiB / 2) return with_tenths(bytes, kMiB, "MiB");
  if (bytes >= kKiB) return std::to_string((bytes + kKiB / 2) / kKiB) + " KiB";
  return std::to_string(bytes) + " 字节";
}

std::string too_large_text(std::uint64_t bytes) {
  static_assert(kMaxTextFileBytes % (std::size_t{1} << 20) == 0, "the limit is named in whole MiB");
  return "文件太大（" + size_text(bytes) + "），最多可打开 " + std::to_string(kMaxTextFileBytes >> 20) + " MiB";
}

std::string not_regular_text(mode_t mode) {
  const char* kind = S_ISFIFO(mode) ? "命名管道" : S_ISSOCK(mode) ? "套接字" : S_ISDIR(mode) ? "文件夹" : "设备";
  return std::string("不是普通文件（") + kind + "）";
}

Result<std::string> read_whole_file(const std::string& path, std::size_t max_bytes) {
  if (has_nul(path)) return os_error(EINVAL);
  Result<Opened> opened = open_regular(path, O_RDONLY | O_NOCTTY);
  if (!opened) return Error{opened.error()};
  const int fd = opened->fd.get();
  const std::uint64_t length = opened->info.st_size > 0 ? static_cast<std::uint64_t>(opened->info.st_size) : 0;
  if (length > max_bytes) return Error{too_large_text(length)};
  const auto expected = static_cast<std::size_t>(length);

  std::string bytes;
  std::size_t filled = 0;
  try {
    reserve_large(bytes, expected);
    bytes.resize(expected);
    for (;;) {
      if (filled == bytes.size()) {
        // Full: look for more with a small read first, so that a file whose length was right
        // (the usual case) is never moved into a larger buffer.
        char probe[4096];
        const ssize_t got = ::read(fd, probe, sizeof probe);
        if (got < 0) {
          if (errno == EINTR) continue;
          return os_error(errno);
        }
        if (got == 0) break;
        const auto more = static_cast<std::size_t>(got);
        if (more > max_bytes - filled) {
          // Growing while read: refused as the file it has become.
          struct stat now;
          std::uint64_t size = static_cast<std::uint64_t>(filled) + more;
          if (::fstat(fd, &now) == 0 && now.st_size > 0) {
            size = std::max(size, static_cast<std::uint64_t>(now.st_size));
          }
          return Error{too_large_text(size)};
        }
        // Doubling, but never past the limit.
        const std::size_t doubled = bytes.size() > max_bytes / 2 ? max_bytes : bytes.size() * 2;
        const std::size_t wanted = std::max(doubled, filled + sizeof probe);
        bytes.resize(std::max(std::min(wanted, max_bytes), filled + more));
        std::copy(probe, probe + got, bytes.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += more;
        continue;
      }
      const ssize_t got = ::read(fd, bytes.data() + filled,
                                 std::min<std::size_t>(bytes.size() - filled, std::size_t{1} << 30));
      if (got < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);  // the file may have been shorter than its length said
  } catch (const std::bad_alloc&) {
    return Error{std::string(kOutOfMemory)};
  } catch (const std::length_error&) {
    return Error{std::string(kOutOfMemory)};
  }
  return bytes;
}

std::optional<Error> save_text_file(const std::string& path, std::string_view content) {
  if (has_nul(path)) return os_error(EINVAL);
  const std::string target = resolve_links(path);
  struct stat info;
  const bool exists = ::stat(target.c_str(), &info) == 0;
  // Nothing is written into a folder, a device or a pipe: a pipe without a reader would hold the
  // save, and every later one, for good.
  if (exists && !S_ISREG(info.st_mode)) return Error{not_regular_text(info.st_mode)};
  const bool named_file = !target.empty() && target.back() != '/';
  if (!named_file) return write_in_place(target, content);

  if (exists) {
    // Renaming over a read-only file would succeed; refuse where writing to it would be refused.
    Result<Opened> probe = open_regular(target, O_WRONLY | O_NOCTTY);
    if (!probe) return Error{probe.error()};
  }

  std::string temp_path;
  int create_error = 0;
  Fd temp = create_temp_beside(target, exists ? 0600 : 0666, temp_path, create_error);
  if (!temp.valid()) {
    if (allows_in_place_fallback(create_error)) return write_in_place(target, content);
    return os_error(create_error);
  }

  auto fail = [&](Error error) -> std::optional<Error> {
    ::unlink(temp_path.c_str());
    return error;
  };
  if (auto error = write_all(temp.get(), content)) return fail(std::move(*error));
  if (exists) {
    // Ownership first: changing it may clear the set-id bits that fchmod then restores. Only
    // the superuser can give a file away, so a refusal here is expected and harmless.
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(temp.get(), info.st_uid, info.st_gid);
    }
    if (::fchmod(temp.get(), info.st_mode & 07777) != 0) return fail(os_error(errno));
  }
  if (::fsync(temp.get()) != 0) return fail(os_error(errno));
  if (temp.close() != 0 && errno != EINTR) return fail(os_error(errno));
  if (::rename(temp_path.c_str(), target.c_str()) != 0) return fail(os_error(errno));
  sync_folder_of(target);
  return std::nullopt;
}

FileStat stat_file(const std::string& path) noexcept {
  struct stat info;
  if (has_nul(path) || ::stat(path.c_str(), &info) != 0) return {};
  FileStat result;
  result.exists = true;
  result.len = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  // tv_nsec is always in [0, 1e9), so a negative tv_sec is a time before 1970.
  if (info.st_mtim.tv_sec >= 0) {
    result.mtime_ms = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
                      static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000;
  }
  return result;
}

}  // namespace velumen::files

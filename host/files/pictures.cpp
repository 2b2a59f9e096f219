/*
 * Stores a pasted PNG in an assets folder beside its document and answers the path of the new
 * file. The bytes are decoded and checked first, then the folder is derived from the document's
 * path, created if needed and confirmed to lie inside the document's folder. The picture is
 * written and flushed under a temporary name there, and only then given a name made from the local
 * time. That last step refuses to replace an existing file, so a taken name leads to the next
 * numbered one.
 */
#include "files/pictures.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "common/base64.hpp"
#include "files/command_helpers.hpp"
#include "files/file_io.hpp"

namespace velumen::files {
namespace {

constexpr std::string_view kNotPng = "剪贴板中的图片不是 PNG 格式";
constexpr std::string_view kBadData = "图片数据无效";
// Names tried before giving up: a folder with this many pictures of one second is not ours.
constexpr int kMaxNames = 1000;

Error os_error(int code) { return Error{os_error_text(code)}; }

// Resolves links and dot parts to an absolute path. An empty string means failure, with the reason
// left in errno. realpath allocates the buffer when given null, so it has to be released with
// free.
std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// A write may take fewer bytes than offered, so the view shrinks by what was taken until nothing
// is left. An interrupted call is simply repeated; a call that takes nothing ends the loop as an
// error instead of spinning.
std::optional<Error> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (written == 0) return Error{std::string(kShortWrite)};
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

// Gives the finished temporary file `temp` the name `target` unless that name is taken.
// Answers 0, EEXIST when taken, or another error code.
int place_without_replacing(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two codes can mean that the kernel or the file system lacks the no-replace flag, so the
  // link is tried. Other codes, EEXIST among them, go straight to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link also fails on a taken name.
  if (::link(temp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

// Makes sure `folder` exists, is a directory and really lies below the document's folder. On
// success it returns the path as given, not the resolved one.
Result<std::string> folder_inside(const std::string& document, const std::string& folder) {
  struct stat info;
  // lstat looks at the entry itself, so a dangling link counts as present and no mkdir is tried;
  // the stat below then reports the error.
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT) return os_error(errno);
    // EEXIST means that something else created the entry in between. That is accepted here, since
    // the checks below still decide whether it is usable.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return os_error(errno);
  }
  if (::stat(folder.c_str(), &info) != 0) return os_error(errno);
  const std::string name = folder.substr(folder.rfind('/') + 1);
  if (!S_ISDIR(info.st_mode)) return Error{"「" + name + "」已存在，但不是文件夹"};
  // A link may lead the folder elsewhere: pictures stay where the document's links can reach.
  const std::string home = real_path(document.substr(0, document.rfind('/') + 1));
  const std::string real = real_path(folder);
  if (home.empty() || real.empty()) return os_error(errno);
  // The closing slash keeps sibling names apart: with home "/a/doc", the folder "/a/doc2/x" does
  // not match "/a/doc/". The root already ends in a slash. A link back to the document's folder
  // itself is refused too, as it lacks the slash.
  const std::string prefix = home == "/" ? home : home + "/";
  if (real.compare(0, prefix.size(), prefix) != 0) return Error{"图片文件夹「" + name + "」不在文档所在的文件夹中"};
  return folder;
}

}  // namespace

// tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as "200001". Fixed widths make
// names sort by time, and one second gives one stem.
std::string picture_stem(const std::tm& local) {
  char stem[32];
  std::snprintf(stem, sizeof stem, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return stem;
}

bool is_png(std::string_view bytes) {
  // The length is given explicitly because the literal contains NUL bytes, at which a plain C
  // string would end. It covers the 8-byte signature, the header chunk's length of 13 and its
  // type.
  static constexpr std::string_view kStart("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // 33 bytes are the signature plus a whole header chunk: 8 + 4 + 4 + 13 + 4. Nothing after the
  // type is examined, so a damaged picture can still pass.
  return bytes.size() >= 33 && bytes.substr(0, kStart.size()) == kStart;
}

// Works on the text of the path alone and touches no disk: "/d/notes.md" gives "/d/notes.assets".
// The path must be absolute and name a file.
Result<std::string> assets_folder_of(const std::string& document) {
  const Error invalid{"文档路径无效：" + document};
  if (document.empty() || document.front() != '/' || document.back() == '/' ||
      document.find('\0') != std::string::npos) {
    return invalid;
  }
  // Walks the parts between slashes. Dot parts are refused, so the folder derived below is the one
  // the path literally spells; names that merely contain dots, such as "a..b", pass.
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t next = document.find('/', at + 1);
    const std::string_view part = std::string_view(document).substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (part == "." || part == "..") return invalid;
    at = next;
  }
  const std::size_t slash = document.rfind('/');
  std::string name = document.substr(slash + 1);
  // "notes.md" gives "notes"; ".notes" and "notes" stay whole.
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return document.substr(0, slash + 1) + name + ".assets";
}

Result<std::string> save_pasted_picture(const std::string& document, std::string_view png, const std::tm& local) {
  if (png.size() > kMaxPictureBytes) {
    return Error{"图片太大（" + size_text(png.size()) + "），最多 " + std::to_string(kMaxPictureBytes >> 20) + " MiB"};
  }
  if (!is_png(png)) return Error{std::string(kNotPng)};
  Result<std::string> folder = assets_folder_of(document);
  if (!folder) return folder;
  folder = folder_inside(document, *folder);
  if (!folder) return folder;

  // Written whole under a hidden name first, so no half picture ever shows under a real name.
  std::string temp = *folder + "/.pasted-XXXXXX";
  // The temporary file lies in the destination folder because neither a rename nor a hard link can
  // cross file systems.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  auto fail = [&temp](Error error) -> Result<std::string> {
    ::unlink(temp.c_str());
    return error;
  };
  std::optional<Error> written = write_all(fd, png);
  // mkostemp makes the file readable by its owner only; a picture is a document's file like any.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // `written` keeps the first error, and later steps are skipped once it is set. The descriptor is
  // closed in either case, before the file is removed or named.
  if (!written && ::fchmod(fd, 0666 & ~mask) != 0) written = os_error(errno);
  if (!written && ::fsync(fd) != 0) written = os_error(errno);
  if (::close(fd) != 0 && !written && errno != EINTR) written = os_error(errno);
  if (written) return fail(std::move(*written));

  const std::string stem = picture_stem(local);
  // The first try has no number and the second gets "-2", so three pictures in one second end in
  // ".png", "-2.png" and "-3.png". Only a taken name moves on; another error removes the temporary
  // file and stops.
  for (int n = 1; n <= kMaxNames; ++n) {
    const std::string target = *folder + "/" + stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
    const int code = place_without_replacing(temp, target);
    if (code == 0) return target;
    if (code != EEXIST) return fail(os_error(code));
  }
  return fail(os_error(EEXIST));
}

void register_picture_commands(bridge::Dispatcher& dispatcher, TaskRunner& runner) {
  using bridge::Param;
  using bridge::ParamKind;
  dispatcher.add({"save_picture", {Param{"document", ParamKind::String}, Param{"content", ParamKind::String}},
                  guarded([&runner](const Args& args, const Reply& reply) {
                    // Copied out of `args`, which is only borrowed for this call, and shared so
                    // that copying the task does not copy the encoded picture.
                    auto document = std::make_shared<const std::string>(args.text("document"));
                    auto content = std::make_shared<const std::string>(args.text("content"));
                    answer_in_background(runner, reply, [document, content]() -> Outcome {
                      std::optional<std::string> png = base64_decode(*content);
                      if (!png) return Error{std::string(kBadData)};
                      // The clock is read when the task runs, after decoding, so the name tells
                      // when the picture was saved.
                      const std::time_t now = std::time(nullptr);
                      std::tm local{};
                      ::localtime_r(&now, &local);
                      Result<std::string> path = save_pasted_picture(*document, *png, local);
                      if (!path) return Error{path.error()};
                      return Json(std::move(path).value());
                    });
                  })});
}

}  // namespace velumen::files

#include "files/resolve_path.hpp"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "files/file_io.hpp"

namespace velumen::files {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

Result<std::string> resolve_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Error{os_error_text(EINVAL)};
  if (path.empty()) return Error{os_error_text(ENOENT)};
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return Error{os_error_text(error.value())};
  if (auto real = real_path(absolute.string())) return std::move(*real);

  // The part that exists is resolved as the system would; `..` after it is taken by name.
  fs::path resolved = fs::weakly_canonical(absolute, error);
  if (error) resolved = absolute.lexically_normal();
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // Taking `..` by name may have led to a file that exists after all ("missing/../real.md").
  if (auto real = real_path(text)) return std::move(*real);
  return text;
}

}  // namespace velumen::files

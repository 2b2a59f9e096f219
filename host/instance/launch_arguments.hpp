#pragma once
// What one start of the program asks for, read from its command line.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace velumen::instance {

struct LaunchArguments {
  enum class Action { start, help, version };
  Action action = Action::start;
  std::vector<std::string> files;  // absolute, in the order given
};

// `arguments` leaves out the program's name. An argument that begins with "-" is an option
// ("-" alone is a file name); after "--" every argument is a file name. Relative names are taken
// against `working_folder`, which is empty when it is unknown.
Result<LaunchArguments> parse_arguments(const std::vector<std::string>& arguments,
                                        std::string_view working_folder);

// `path` made absolute against `working_folder`, with empty and "." steps dropped. ".." stays:
// over a symbolic link it does not mean the folder that the text before it names.
std::string absolute_path(std::string_view path, std::string_view working_folder);

std::string usage_text(std::string_view program);
std::string version_text();

}  // namespace velumen::instance

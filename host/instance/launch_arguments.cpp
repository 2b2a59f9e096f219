/*
 * Turns command-line words into an action and a list of absolute paths, and supplies the help and
 * version texts. One pass over the arguments stops at the first bad one, so the caller gets either
 * a complete result or an error. Paths are resolved purely as text, without looking at the disk.
 */
#include "instance/launch_arguments.hpp"

#include "app_config.hpp"

namespace velumen::instance {

namespace {

struct Option {
  std::string_view name;
  LaunchArguments::Action action;
};

constexpr Option kOptions[] = {
    {"--help", LaunchArguments::Action::help},
    {"-h", LaunchArguments::Action::help},
    {"--version", LaunchArguments::Action::version},
};

}  // namespace

// With "./a//b/" and "/home/u" the joined text is "/home/u/./a//b/", and the result is
// "/home/u/a/b".
std::string absolute_path(std::string_view path, std::string_view working_folder) {
  std::string joined = path.starts_with('/') ? std::string(path)
                                             : std::string(working_folder) + "/" + std::string(path);
  std::string clean;
  std::size_t start = 0;
  // The last step ends at joined.size(), so start becomes one more than that and the loop stops. A
  // trailing slash yields one more empty step, which is dropped.
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string_view step(joined.data() + start, end - start);
    if (!step.empty() && step != ".") {
      clean += '/';
      clean += step;
    }
    start = end + 1;
  }
  // Nothing is left when every step was dropped, as for "/" or "/./": that is the root.
  return clean.empty() ? "/" : clean;
}

Result<LaunchArguments> parse_arguments(const std::vector<std::string>& arguments,
                                        std::string_view working_folder) {
  LaunchArguments parsed;
  bool asked = false;  // the first of --help and --version wins
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    // Only the first "--" is a separator; a second one is taken as a file name.
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && argument.size() > 1 && argument.starts_with('-')) {
      const Option* found = nullptr;
      for (const Option& option : kOptions) {
        if (argument == option.name) found = &option;
      }
      // Checked even when an action is already chosen, so "--help --bogus" is an error and not a
      // request for help.
      if (!found) return Error{"unknown option '" + argument + "'"};
      if (!asked) parsed.action = found->action;
      asked = true;
      continue;
    }
    // Joined to the working folder, an empty name would come out as that folder itself.
    if (argument.empty()) return Error{"an empty argument is not a file name"};
    // Without this, "a.txt" would turn into "/a.txt", a different file in the root folder.
    if (!argument.starts_with('/') && working_folder.empty()) {
      return Error{"cannot find '" + argument + "': the working folder is unknown"};
    }
    parsed.files.push_back(absolute_path(argument, working_folder));
  }
  return parsed;
}

std::string usage_text(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name + " [OPTION]... [--] [FILE]...\n" + std::string(config::kIdentity.description) +
         ".\nOpens each FILE in a tab. When the program already runs with the same data folder, the\n"
         "files open in that window instead and it comes to the front.\n\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "  --             take every later argument as a file name\n";
}

std::string version_text() {
  return std::string(config::kIdentity.product_name) + " " + std::string(config::kIdentity.version) + "\n";
}

}  // namespace velumen::instance

#pragma once
// The native open and save dialogs, as the file commands need them. Implemented by the shell;
// tests script them. Both are called on the UI thread and call back there, once.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velumen::files {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

// The chosen path, or nothing when the user cancelled.
using DialogDone = std::function<void(std::optional<std::string>)>;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void choose_file_to_open(const FileFilter& filter, DialogDone done) = 0;
  virtual void choose_file_to_save(const FileFilter& filter, const std::string& default_name,
                                   DialogDone done) = 0;
};

}  // namespace velumen::files

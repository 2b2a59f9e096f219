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

// Where a save dialog starts and the name it proposes. An empty folder means the user's
// documents folder (the home folder when there is none).
struct SaveProposal {
  std::string name;
  std::string folder;
};

// The folder of `near` (a document's path) and `name`, or `fallback` when `name` cannot be a
// file name of its own (empty, or naming a folder).
SaveProposal save_proposal(const std::optional<std::string>& near, const std::string& name,
                           const std::string& fallback);

// The chosen path, or nothing when the user cancelled.
using DialogDone = std::function<void(std::optional<std::string>)>;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void choose_file_to_open(const FileFilter& filter, DialogDone done) = 0;
  virtual void choose_file_to_save(const FileFilter& filter, const SaveProposal& proposal,
                                   DialogDone done) = 0;
};

}  // namespace velumen::files

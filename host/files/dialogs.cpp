#include "files/dialogs.hpp"

#include <filesystem>

namespace velumen::files {

SaveProposal save_proposal(const std::optional<std::string>& near, const std::string& name,
                           const std::string& fallback) {
  SaveProposal proposal;
  const bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
  proposal.name = plain ? name : fallback;
  if (near && !near->empty()) {
    const std::filesystem::path path(*near);
    // Only an absolute path says where the document lies; a bare name says nothing.
    if (path.is_absolute() && path.has_parent_path()) proposal.folder = path.parent_path().string();
  }
  return proposal;
}

}  // namespace velumen::files

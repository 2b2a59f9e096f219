#pragma once
#include "files/dialogs.hpp"

namespace velumen::shell::gtk {

// The system's file chooser, with no owner window or title of our own; a save starts in the
// proposal's folder.
class GtkFileDialogs final : public files::Dialogs {
 public:
  void choose_file_to_open(const files::FileFilter& filter, files::DialogDone done) override;
  void choose_file_to_save(const files::FileFilter& filter, const files::SaveProposal& proposal,
                           files::DialogDone done) override;
};

}  // namespace velumen::shell::gtk

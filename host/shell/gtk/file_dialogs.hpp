#pragma once
#include "files/dialogs.hpp"

namespace velumen::shell::gtk {

// The system's file chooser, with no owner window, title or start folder of our own.
class GtkFileDialogs final : public files::Dialogs {
 public:
  void choose_file_to_open(const files::FileFilter& filter, files::DialogDone done) override;
  void choose_file_to_save(const files::FileFilter& filter, const std::string& default_name,
                           files::DialogDone done) override;
};

}  // namespace velumen::shell::gtk

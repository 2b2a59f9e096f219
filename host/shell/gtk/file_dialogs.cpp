/*
 * Shows the system's open and save choosers without blocking and reports the result through a
 * callback. Both public methods go through show(), which builds the chooser and parks it with the
 * callback in a Pending; on_response later takes that back, passes on the chosen path and frees
 * it. A save differs from an open by having a proposal.
 */
#include "shell/gtk/file_dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/gobject_ptr.hpp"

namespace velumen::shell::gtk {

namespace {

// Matches the extension in any letter case, as users' files are named.
std::string case_blind_pattern(const std::string& extension) {
  // For example, "md" becomes "*.[mM][dD]" and "7z" becomes "*.7[zZ]". Only ASCII letters get a
  // bracket pair; other bytes are copied as they are.
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// The new filter carries a floating reference, which the chooser takes over when the filter is
// added.
GtkFileFilter* make_filter(const files::FileFilter& filter) {
  GtkFileFilter* gtk_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
  for (const auto& extension : filter.extensions) {
    gtk_file_filter_add_pattern(gtk_filter, case_blind_pattern(extension).c_str());
  }
  return gtk_filter;
}

// Holds the reference that keeps the chooser alive after show() has returned.
struct Pending {
  GObjectPtr<GtkFileChooserNative> chooser;
  files::DialogDone done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back what show() released, so chooser and callback are freed on return; a second
  // response would find them gone.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path) chosen = std::string(path.get());
  }
  // The path is read before this, and the dialog is off the screen before the callback runs. An
  // empty `chosen` stands for a cancelled dialog or a choice without a local path.
  gtk_native_dialog_destroy(dialog);
  pending->done(std::move(chosen));
}

// The document's folder when it still exists, else the user's documents folder, else home:
// never the folder the program happened to be started in.
std::string start_folder(const std::string& wanted) {
  if (!wanted.empty() && g_file_test(wanted.c_str(), G_FILE_TEST_IS_DIR)) return wanted;
  const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

void show(GtkFileChooserAction action, const files::FileFilter& filter,
          const files::SaveProposal* proposal, files::DialogDone done) {
  // Null title and button labels leave the wording to GTK.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, nullptr, action, nullptr, nullptr);
  GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_add_filter(as_chooser, make_filter(filter));
  gtk_file_chooser_set_local_only(as_chooser, TRUE);
  // Opening passes no proposal and so leaves the starting folder to the chooser.
  if (proposal) {
    gtk_file_chooser_set_current_folder(as_chooser, start_folder(proposal->folder).c_str());
    gtk_file_chooser_set_current_name(as_chooser, proposal->name.c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
  }
  auto pending = std::make_unique<Pending>(Pending{GObjectPtr<GtkFileChooserNative>(chooser), std::move(done)});
  // From here the response handler owns the Pending. It is connected before the dialog is shown,
  // so no answer can be missed.
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

// Returns while the dialog is still open; `filter` is only read during the call, but `done` is
// kept until the answer.
void GtkFileDialogs::choose_file_to_open(const files::FileFilter& filter, files::DialogDone done) {
  show(GTK_FILE_CHOOSER_ACTION_OPEN, filter, nullptr, std::move(done));
}

void GtkFileDialogs::choose_file_to_save(const files::FileFilter& filter,
                                         const files::SaveProposal& proposal, files::DialogDone done) {
  show(GTK_FILE_CHOOSER_ACTION_SAVE, filter, &proposal, std::move(done));
}

}  // namespace velumen::shell::gtk

#pragma once
// The main window as a desktop user expects it: titled after the page (which names the active
// document), and back at its last size, place and maximised state at the next start.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace velumen::shell::gtk {

void follow_page_title(GtkWidget* window, WebKitWebView* view);

// The page draws its tooltips inside the window; the toolkit's would stand against the screen.
void leave_tooltips_to_page(WebKitWebView* view);

// Applies the geometry kept in `file` (call before the window is shown) and keeps it up to date
// while the window lives.
void keep_window_geometry(GtkWidget* window, const std::string& file, int min_width, int min_height);

}  // namespace velumen::shell::gtk

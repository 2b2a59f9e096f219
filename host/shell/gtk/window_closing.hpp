#pragma once
// Closing the main window: the page first gets a brief chance to store what it still holds.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velumen::shell::gtk {

// Both the window's close button and the view's own close request (a WebDriver session ending)
// ask the page, then destroy the window at its answer or after a short limit, whichever is first.
void close_after_page_answers(GtkWidget* window, WebKitWebView* view);

// True once the window has been asked to close: the page's process may end from then on.
bool window_is_closing(GtkWidget* window);

}  // namespace velumen::shell::gtk

#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velumen::shell::gtk {

// A window property that says how far the page has come: "shown" once the page reports that it
// has drawn its first document, "failed" when the page could not load. Scripts that take a
// picture of the window wait for it (`xprop -id WINDOW _VELUMEN_PAGE`). X11 only.
inline constexpr const char* kPageStateProperty = "_VELUMEN_PAGE";

void set_page_state(GtkWidget* window, const char* state);

// Marks the window "failed" when the view's page cannot load.
void mark_failed_load(GtkWidget* window, WebKitWebView* view);

}  // namespace velumen::shell::gtk

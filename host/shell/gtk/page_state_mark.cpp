/*
 * Writes the page's state as a text property on the X11 window and does the same when the view
 * reports a failed load.
 */
#include "shell/gtk/page_state_mark.hpp"

#include <gdk/gdkx.h>

#include <cstring>

namespace velumen::shell::gtk {

namespace {

gboolean on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* /*uri*/, GError* /*error*/,
                        gpointer window) {
  set_page_state(GTK_WIDGET(window), "failed");
  return FALSE;  // the engine's own handling goes on
}

}  // namespace

void set_page_state(GtkWidget* window, const char* state) {
  GdkWindow* surface = gtk_widget_get_window(window);
  // A widget has no GdkWindow until it is realized, so a state set earlier is dropped.
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return;
  // The length counts 8-bit units without the closing zero: 6 for "failed".
  gdk_property_change(surface, gdk_atom_intern_static_string(kPageStateProperty),
                      gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(state), static_cast<gint>(std::strlen(state)));
}

void mark_failed_load(GtkWidget* window, WebKitWebView* view) {
  // GLib drops this handler once the window is finalized, so it never receives a dangling pointer.
  g_signal_connect_object(view, "load-failed", G_CALLBACK(on_load_failed), window, GConnectFlags(0));
}

}  // namespace velumen::shell::gtk

/*
 * Ties the main window to its web view's title and to a small geometry file. At start the stored
 * geometry is read, fitted to a monitor and applied; after that two signal handlers record changes
 * in one shared Kept and arm a timer that writes the file. Destroying the window writes what is
 * still waiting and frees the Kept. There is no locking, so everything here must run on the GTK
 * main loop.
 */
#include "shell/gtk/window_state.hpp"

#include <glib/gstdio.h>

#include <memory>
#include <optional>

#include "app_config.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "window/window_geometry.hpp"

namespace velumen::shell::gtk {

namespace {

void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  const gchar* title = webkit_web_view_get_title(view);
  const std::string fallback(config::kIdentity.product_name);
  // An untitled page gives null or an empty string, and both fall back to the product name. GTK
  // copies the text, so the local string may end with this call.
  gtk_window_set_title(GTK_WINDOW(data), title && *title ? title : fallback.c_str());
}

// A burst of moves and resizes is written once, shortly after it ends.
constexpr guint kWriteDelayMs = 400;

// Shared by the signal handlers, the timer and the window's object data. `pending` is the timer's
// source id, 0 when no write is waiting.
struct Kept {
  std::string file;
  window::WindowGeometry geometry;
  guint pending = 0;
};

void write_now(Kept& kept) {
  if (kept.pending != 0) g_source_remove(kept.pending);
  kept.pending = 0;
  GCharPtr folder(g_path_get_dirname(kept.file.c_str()));
  g_mkdir_with_parents(folder.get(), 0700);
  const std::string text = window::format_geometry(kept.geometry);
  // Losing the window's place is harmless: a failed write is not reported.
  GError* error = nullptr;
  // GLib writes a temporary file and renames it, so the next start does not read a half-written
  // one.
  g_file_set_contents(kept.file.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error);
  GErrorPtr ignored(error);
}

void write_soon(Kept& kept) {
  // Later changes do not push the timer back: steady events over 1000 ms write at about 400, 800
  // and 1200 ms, each time with the newest values.
  if (kept.pending != 0) return;
  kept.pending = g_timeout_add(kWriteDelayMs, +[](gpointer data) -> gboolean {
    Kept& k = *static_cast<Kept*>(data);
    // Cleared first, or write_now would remove the source that is running now; the return value
    // ends it instead.
    k.pending = 0;
    write_now(k);
    return G_SOURCE_REMOVE;
  }, &kept);
}

// A window manager takes its state off a window that goes away: that is no choice of the user's.
bool withdrawn(GtkWidget* widget) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  // A widget that is not realized has no GdkWindow yet and counts as withdrawn too.
  return !surface || (gdk_window_get_state(surface) & GDK_WINDOW_STATE_WITHDRAWN) != 0;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  Kept& kept = *static_cast<Kept*>(data);
  if (withdrawn(widget)) return FALSE;
  // A maximised window's size is the screen's: the size to come back to is the one before.
  if (!kept.geometry.maximised) {
    GtkWindow* window = GTK_WINDOW(widget);
    // Size and position are asked of the window, not taken from the event, because these values
    // fit gtk_window_set_default_size and gtk_window_move at the next start.
    gtk_window_get_size(window, &kept.geometry.width, &kept.geometry.height);
    window::Point at;
    gtk_window_get_position(window, &at.x, &at.y);
    kept.geometry.position = at;
    write_soon(kept);
  }
  // FALSE lets GTK's own configure handling run; TRUE would stop it.
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  Kept& kept = *static_cast<Kept*>(data);
  if (event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) return FALSE;
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    kept.geometry.maximised = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    write_soon(kept);
  }
  return FALSE;
}

std::optional<window::Area> work_area(GtkWidget* window, const window::WindowGeometry& geometry) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* monitor = nullptr;
  // For a point outside all monitors GDK gives one close by, so fit_geometry can then see that the
  // position is off that screen and drop it. Some displays name no primary monitor, hence the last
  // step to monitor 0.
  if (geometry.position) monitor = gdk_display_get_monitor_at_point(display, geometry.position->x, geometry.position->y);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return window::Area{area.x, area.y, area.width, area.height};
}

}  // namespace

void leave_tooltips_to_page(WebKitWebView* view) {
  // Runs before the engine's own handler, which would show the element's title.
  g_signal_connect(view, "query-tooltip", G_CALLBACK(+[](GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer) -> gboolean {
    // FALSE alone would pass the question on to the next handler; stopping the emission makes it
    // the final answer.
    g_signal_stop_emission_by_name(widget, "query-tooltip");
    return FALSE;
  }), nullptr);
}

void follow_page_title(GtkWidget* window, WebKitWebView* view) {
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), window);
}

void keep_window_geometry(GtkWidget* widget, const std::string& file, int min_width, int min_height) {
  auto kept = std::make_unique<Kept>();
  kept->file = file;
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_get_default_size(window, &kept->geometry.width, &kept->geometry.height);
  gchar* contents = nullptr;
  gsize length = 0;
  if (g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
    GCharPtr owned(contents);
    if (auto stored = window::parse_geometry(std::string_view(contents, length))) {
      window::WindowGeometry geometry = *stored;
      if (auto area = work_area(widget, geometry)) geometry = window::fit_geometry(geometry, *area, min_width, min_height);
      // Set for a maximised start as well, so that the window has a size to return to.
      gtk_window_set_default_size(window, geometry.width, geometry.height);
      if (geometry.position) gtk_window_move(window, geometry.position->x, geometry.position->y);
      if (geometry.maximised) gtk_window_maximize(window);
      kept->geometry = geometry;
    }
  }
  // From here the window's object data owns the Kept; the handlers and the timer borrow it.
  Kept* held = kept.release();
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), held);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_state), held);
  // Written once more as the window goes, then freed with it.
  g_object_set_data_full(G_OBJECT(widget), "velumen-window-geometry", held, +[](gpointer data) {
    std::unique_ptr<Kept> k(static_cast<Kept*>(data));
    // write_now also removes the timer, which would otherwise fire on freed memory. With `pending`
    // at 0 the file already holds the last recorded change.
    if (k->pending != 0) write_now(*k);
  });
}

}  // namespace velumen::shell::gtk

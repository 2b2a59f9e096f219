// The floor for key to pixels: a bare GTK window with a text view holding the file named, its
// text where the program's source pane shows it (margins keep it there) and wrapped as wide. It marks its window "shown" as the program does, and with
// VELUMEN_ECHO_TRACE set it writes the same host-side stamps (see host/shell/gtk/echo_trace.cpp).
// Built twice: with GTK's overlay scroll bars, and (bench-bare-textview-plain) with plain ones.
// Usage: bench-bare-textview FILE
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FILE* trace = nullptr;

void stamp(const char* step) {
  if (trace) std::fprintf(trace, "%s %lld\n", step, static_cast<long long>(g_get_real_time()));
}

void on_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_KEY_PRESS) stamp("gdk-event");
  gtk_main_do_event(event);
}

gboolean on_key(GtkWidget*, GdkEvent*, gpointer) {
  stamp("gtk-key");
  return FALSE;
}

gboolean on_draw(GtkWidget*, cairo_t*, gpointer) {
  stamp("gtk-draw");
  return FALSE;
}

void on_before_paint(GdkFrameClock*, gpointer) { stamp("frame-start"); }

void on_after_paint(GdkFrameClock*, gpointer) {
  stamp("frame-done");
  if (trace) std::fflush(trace);
}

gboolean on_map(GtkWidget* window, GdkEvent*, gpointer) {
  GdkWindow* surface = gtk_widget_get_window(window);
  if (surface && GDK_IS_X11_WINDOW(surface)) {
    const char* state = "shown";
    gdk_property_change(surface, gdk_atom_intern_static_string("_VELUMEN_PAGE"),
                        gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(state), static_cast<gint>(std::strlen(state)));
  }
  if (trace) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    g_signal_connect(clock, "before-paint", G_CALLBACK(on_before_paint), nullptr);
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-bare-textview FILE\n");
    return 2;
  }
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(argv[1], &text, &length, nullptr)) {
    std::fprintf(stderr, "bench-bare-textview: cannot read %s\n", argv[1]);
    return 1;
  }
  if (const char* path = std::getenv("VELUMEN_ECHO_TRACE"); path && *path) trace = std::fopen(path, "w");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
#ifdef VELUMEN_PLAIN_SCROLL_BARS
  // Overlay scroll bars fade in and out for a second after each key, a frame every 16.7 ms all
  // the while: this one keeps plain bars, for the floor without those frames.
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
#endif
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 285);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 495);
  gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 100);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, static_cast<gint>(length));
  g_free(text);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  if (trace) {
    gdk_event_handler_set(on_event, nullptr, nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), nullptr);
  }
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}

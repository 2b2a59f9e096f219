// The floor for key to pixels in a web view: a bare GTK window with a web view whose page is one
// editable block holding the file named, where the program's source pane shows its text, drawn
// as the program draws (no compositing). It marks its window "shown" once the page has loaded.
// Usage: bench-bare-webview-echo FILE
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string escaped(const char* text, gsize length) {
  std::string out;
  out.reserve(length + length / 8);
  for (gsize i = 0; i < length; ++i) {
    switch (text[i]) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += text[i];
    }
  }
  return out;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return;
  const char* state = "shown";
  gdk_property_change(surface, gdk_atom_intern_static_string("_VELUMEN_PAGE"),
                      gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(state), static_cast<gint>(std::strlen(state)));
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-bare-webview-echo FILE\n");
    return 2;
  }
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(argv[1], &text, &length, nullptr)) {
    std::fprintf(stderr, "bench-bare-webview-echo: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string page =
      "<!doctype html><meta charset=utf-8><body style='margin:0'>"
      "<div contenteditable spellcheck=false style='position:absolute;left:285px;top:100px;width:420px;"
      "white-space:pre-wrap;font:14px monospace;outline:none'>" +
      escaped(text, length) + "</div>";
  g_free(text);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}

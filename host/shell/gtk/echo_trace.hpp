#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velumen::shell::gtk {

// Only for bench/echo: when VELUMEN_ECHO_TRACE names a file, each step of a key's road (the GDK
// event, GTK's key handler, the page's keydown, input and frame, GTK's draw of the view, the start
// and end of the window's frame) is written there as "step microseconds" on the real-time clock.
// Without the variable nothing is attached.
void trace_key_echo_when_asked(GtkWidget* window, WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace velumen::shell::gtk

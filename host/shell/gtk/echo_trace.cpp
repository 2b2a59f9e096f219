/*
 * Records when a key press passes each stage between GDK and the painted frame, as lines in one
 * trace file. Native stages write through stamp() as they happen, while a script injected into the
 * page collects its own stamps and posts them in a batch to on_page_stamps. Lines are therefore
 * not in time order: a batch is sent about 150 ms after its first keydown, behind native stamps
 * that are later than its own. Everything shares trace_file, which has to be open before a hook is
 * attached.
 */
#include "shell/gtk/echo_trace.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velumen::shell::gtk {

namespace {

// Process-wide, as GDK's event handler is; closed when the program ends.
FILE* trace_file = nullptr;

// Needs an open trace_file. The clock counts microseconds since the Unix epoch; the page
// multiplies its epoch milliseconds by 1000, so both sides can be compared directly.
void stamp(const char* step) {
  std::fprintf(trace_file, "%s %lld\n", step, static_cast<long long>(g_get_real_time()));
}

// Takes the place of GTK's own event handler, so every event must be passed on or the program
// would stop reacting to input. Stamping first puts the key's arrival ahead of its handling.
void on_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_KEY_PRESS) stamp("gdk-event");
  gtk_main_do_event(event);
}

// The page keeps its stamps until the frame after the key has gone, then sends them together.
constexpr const char* kPageScript = R"(
(() => {
  const stamps = [];
  const now = () => Math.round((performance.timeOrigin + performance.now()) * 1000);
  let flush = 0;
  const send = () => {
    flush = 0;
    window.webkit.messageHandlers.velumenEchoTrace.postMessage(stamps.join('\n'));
    stamps.length = 0;
  };
  addEventListener('keydown', () => {
    stamps.push('page-keydown ' + now());
    requestAnimationFrame(() => {
      stamps.push('page-frame ' + now());
      setTimeout(() => stamps.push('page-after-frame ' + now()), 0);
    });
    if (!flush) flush = setTimeout(send, 150);
  }, true);
  addEventListener('input', () => stamps.push('page-input ' + now()), true);
  // The content-change pipeline reports its steps to a benchmark's listener; its last step ends it.
  window.velumenPipelineTimings = {
    record: (step) => { if (step === 'armAutosave') stamps.push('page-pipeline-done ' + now()); },
  };
})();
)";

// The text already holds finished lines joined by newlines, so only the last newline is added. The
// flush also pushes out the native stamps buffered so far.
void on_page_stamps(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::fprintf(trace_file, "%s\n", text);
  g_free(text);
  std::fflush(trace_file);
}

}  // namespace

void trace_key_echo_when_asked(GtkWidget* window, WebKitWebView* view, WebKitUserContentManager* content) {
  const char* path = std::getenv("VELUMEN_ECHO_TRACE");
  // An open trace_file means the hooks are already attached; a second call would stamp each step
  // twice.
  if (!path || !*path || trace_file) return;
  trace_file = std::fopen(path, "w");
  if (!trace_file) return;
  gdk_event_handler_set(on_event, nullptr, nullptr);
  // FALSE lets the key travel on to the view's own handling.
  g_signal_connect(view, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     stamp("gtk-key");
                     return FALSE;
                   }), nullptr);
  // Connected after the default handler, so the stamp follows the view's own drawing.
  g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
                           stamp("gtk-draw");
                           return FALSE;
                         }), nullptr);
  // A widget has no frame clock until it is realized, so this function must be called before the
  // window is.
  g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
                     g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                                        stamp("frame-start");
                                      }), nullptr);
                     g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                                        stamp("frame-done");
                                      }), nullptr);
                   }), nullptr);
  WebKitUserScript* script = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The name must match the one in the page script and the signal detail below, or the page's
  // stamps are lost.
  webkit_user_content_manager_register_script_message_handler(content, "velumenEchoTrace");
  g_signal_connect(content, "script-message-received::velumenEchoTrace", G_CALLBACK(on_page_stamps), nullptr);
}

}  // namespace velumen::shell::gtk
